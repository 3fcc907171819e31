#include "ui/desktop/Announcements.h"

#include <QAccessibleObject>
#include <QPointer>
#include <QWidget>

namespace {

// An announcement is a notification in a status bar, both of them seen only
// by the accessibility bus. Orca 43 speaks a notification as soon as it
// shows (Qt 6.4 has no announcement event yet) and leaves out the word
// "notification" for one in a status bar.
class StatusBar : public QObject {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* window) : QObject(window), notice_(new QObject(this)) {}
    QObject* notice() const { return notice_; }
    QString text;

private:
    QObject* notice_;
};

class AccessibleStatusBar : public QAccessibleObject {
public:
    explicit AccessibleStatusBar(StatusBar* bar) : QAccessibleObject(bar) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(bar()->notice()) : nullptr;
    }
    int childCount() const override { return 1; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == bar()->notice() ? 0 : -1;
    }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override { return {}; }

private:
    StatusBar* bar() const { return static_cast<StatusBar*>(object()); }
};

class AccessibleNotice : public QAccessibleObject {
public:
    explicit AccessibleNotice(QObject* notice) : QAccessibleObject(notice) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text which) const override {
        return which == QAccessible::Name ? static_cast<StatusBar*>(object()->parent())->text
                                          : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
};

QAccessibleInterface* accessibleStatus(const QString&, QObject* object) {
    if (auto* bar = qobject_cast<StatusBar*>(object)) return new AccessibleStatusBar(bar);
    if (qobject_cast<StatusBar*>(object->parent()) != nullptr) return new AccessibleNotice(object);
    return nullptr;
}

StatusBar& statusBarOf(QWidget& window) {
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleStatus), true);
    Q_UNUSED(accessibleInstalled);
    if (auto* bar = window.findChild<StatusBar*>(QString(), Qt::FindDirectChildrenOnly))
        return *bar;
    return *new StatusBar(&window);
}

void announceFocusedChange(QAccessibleEvent* event);

void passOnToQt(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(announceFocusedChange);
}

// Qt 6.4 sends a name change with a reference to the object in place of the
// new name, and Orca 43 speaks nothing for it; and Orca speaks a value as a
// bare number, with as many decimals as the step has, since Qt 6.4 cannot
// hand it the value's text. A slider's own value change would only add that
// number, so its text goes in its place.
void announceFocusedChange(QAccessibleEvent* event) {
    QAccessibleInterface* changed = event->accessibleInterface();
    QWidget* widget = changed != nullptr ? qobject_cast<QWidget*>(changed->object()) : nullptr;
    if (widget == nullptr || !changed->state().focused) return passOnToQt(event);
    if (event->type() == QAccessible::ValueChanged && changed->role() == QAccessible::Slider)
        return Announce(*widget->window(), changed->text(QAccessible::Value));
    passOnToQt(event);
    if (event->type() == QAccessible::NameChanged)
        Announce(*widget->window(), changed->text(QAccessible::Name));
}

}  // namespace

void Announce(QWidget& window, const QString& text) {
    if (!QAccessible::isActive() || text.isEmpty()) return;
    StatusBar& bar = statusBarOf(window);
    bar.text = text;
    // Tells the bus's clients to forget the name they may hold from the last one.
    QAccessibleEvent renamed(bar.notice(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(bar.notice(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void AnnounceFocusedChanges() { QAccessible::installUpdateHandler(announceFocusedChange); }

#include "Announcements.moc"
