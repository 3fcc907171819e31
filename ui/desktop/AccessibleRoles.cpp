#include "ui/desktop/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QWidget>

#include "ui/widgets/LinkLabel.h"

namespace {

// A link is named by the text it shows and followed by the reader's press.
class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(TLinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Name && widget()->accessibleName().isEmpty())
            return link()->text();
        return QAccessibleWidget::text(which);
    }

    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction())
            link()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TLinkLabel* link() const { return static_cast<TLinkLabel*>(widget()); }
};

// Asked for each class of an object, the most derived first, before Qt's
// own answer for the class it derives from.
QAccessibleInterface* accessibleWithRole(const QString& className, QObject* object) {
    if (!object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A plain widget that is a window would be a nameless filler, which a
    // screen reader never takes for the window the user works in.
    if (className == QLatin1String("TMForm"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("TPanel"))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    if (className == QLatin1String("TLinkLabel"))
        return new AccessibleLink(static_cast<TLinkLabel*>(widget));
    return nullptr;
}

}  // namespace

void InstallAccessibleRoles() { QAccessible::installFactory(accessibleWithRole); }
