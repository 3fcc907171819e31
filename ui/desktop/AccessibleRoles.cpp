#include "ui/desktop/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

// Asked for each class of an object, the most derived first, before Qt's own
// answer for that class; Qt answers for its dialogs, labels and menus before
// the question comes down to the plain widget. A plain widget that is a
// window would be a nameless filler, which a screen reader never takes for
// the window the user works in.
QAccessibleInterface* windowAsFrame(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->isWindow()) return nullptr;
    if (className != QLatin1String(QWidget::staticMetaObject.className())) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void InstallAccessibleRoles() { QAccessible::installFactory(windowAsFrame); }
