#include "ui/desktop/Announcements.h"

#include <QAccessibleObject>
#include <QWidget>

namespace {

// An announcement is a notification in a status bar, both of them seen only
// by the accessibility bus. Orca 43 speaks a notification as soon as it
// shows (Qt 6.4 has no announcement event yet) and leaves out the word
// "notification" for one in a status bar.
const QString statusBarName = QStringLiteral("announcements");

class AccessibleStatusBar : public QAccessibleObject {
public:
    explicit AccessibleStatusBar(QObject* bar) : QAccessibleObject(bar) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(notice()) : nullptr;
    }
    int childCount() const override { return 1; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == notice() ? 0 : -1;
    }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override { return {}; }

private:
    QObject* notice() const { return object()->children().constFirst(); }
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
        return which == QAccessible::Name ? said : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

    QString said;
};

QAccessibleInterface* accessibleAnnouncement(const QString&, QObject* object) {
    if (object->objectName() == statusBarName) return new AccessibleStatusBar(object);
    if (object->parent() != nullptr && object->parent()->objectName() == statusBarName)
        return new AccessibleNotice(object);
    return nullptr;
}

AccessibleNotice& noticeOf(QWidget& window) {
    static const bool accessibleInstalled =
        (QAccessible::installFactory(accessibleAnnouncement), true);
    Q_UNUSED(accessibleInstalled);
    QObject* bar = window.findChild<QObject*>(statusBarName, Qt::FindDirectChildrenOnly);
    if (bar == nullptr) {
        bar = new QObject(&window);
        bar->setObjectName(statusBarName);
        new QObject(bar);
    }
    return *static_cast<AccessibleNotice*>(
        QAccessible::queryAccessibleInterface(bar->children().constFirst()));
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
    const QAccessible::Event type = event->type();
    if (type != QAccessible::ValueChanged && type != QAccessible::NameChanged)
        return passOnToQt(event);
    QAccessibleInterface* changed = event->accessibleInterface();
    QWidget* widget = changed != nullptr ? qobject_cast<QWidget*>(changed->object()) : nullptr;
    if (widget == nullptr || !changed->state().focused) return passOnToQt(event);
    if (type == QAccessible::ValueChanged && changed->role() == QAccessible::Slider)
        return Announce(*widget->window(), changed->text(QAccessible::Value));
    passOnToQt(event);
    if (type == QAccessible::NameChanged)
        Announce(*widget->window(), changed->text(QAccessible::Name));
}

}  // namespace

void Announce(QWidget& window, const QString& text) {
    if (!QAccessible::isActive() || text.isEmpty()) return;
    AccessibleNotice& notice = noticeOf(window);
    notice.said = text;
    // Tells the bus's clients to forget the name they may hold from the last one.
    QAccessibleEvent renamed(&notice, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(&notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

void AnnounceFocusedChanges() { QAccessible::installUpdateHandler(announceFocusedChange); }
