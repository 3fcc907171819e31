#include "ui/widgets/TrackBar.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The slider as a screen reader meets it: its value, range and step in the
// unit of what it sets, and the text of its value spoken with that unit.
// Qt hands no value text to the accessibility bus; from Qt 6.8 on the text
// goes as the object attribute "valuetext", which screen readers speak in
// place of the number, as they do for a web page's aria-valuetext.
class AccessibleTrackBar : public QAccessibleWidget,
                           public QAccessibleValueInterface
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    ,
                           public QAccessibleAttributesInterface
#endif
{
public:
    explicit AccessibleTrackBar(TTrackBar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (type == QAccessible::AttributesInterface)
            return static_cast<QAccessibleAttributesInterface*>(this);
#endif
        return QAccessibleWidget::interface_cast(type);
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QList<QAccessible::Attribute> attributeKeys() const override {
        return {QAccessible::Attribute::Custom};
    }
    QVariant attributeValue(QAccessible::Attribute key) const override {
        if (key != QAccessible::Attribute::Custom) return {};
        return QVariant::fromValue(
            QHash<QString, QString>{{QStringLiteral("valuetext"), text(QAccessible::Value)}});
    }
#endif

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Value) return meaning().spoken(bar()->position());
        return QAccessibleWidget::text(which);
    }

    QVariant currentValue() const override { return meaning().value(bar()->position()); }
    QVariant minimumValue() const override { return meaning().value(bar()->minimum()); }
    QVariant maximumValue() const override { return meaning().value(bar()->maximum()); }
    QVariant minimumStepSize() const override { return meaning().smallestStep; }

    // To the position whose value lies nearest, as the program sets one.
    void setCurrentValue(const QVariant& wanted) override {
        const double target = wanted.toDouble();
        int nearest = bar()->minimum();
        for (int position = bar()->minimum(); position <= bar()->maximum(); ++position)
            if (std::abs(meaning().value(position) - target) <
                std::abs(meaning().value(nearest) - target))
                nearest = position;
        bar()->setPosition(nearest);
    }

private:
    TTrackBar* bar() const { return static_cast<TTrackBar*>(widget()); }
    const TTrackBar::Meaning& meaning() const { return bar()->meaning(); }
};

QAccessibleInterface* accessibleTrackBar(const QString&, QObject* object) {
    auto* bar = qobject_cast<TTrackBar*>(object);
    return bar != nullptr ? new AccessibleTrackBar(bar) : nullptr;
}

TTrackBar::Meaning positionItself() {
    return {.value = [](int position) { return double(position); },
            .spoken = [](int position) { return QString::number(position); },
            .smallestStep = 1};
}

}  // namespace

TTrackBar::TTrackBar(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), meaning_(positionItself()) {
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleTrackBar), true);
    Q_UNUSED(accessibleInstalled);
    setSingleStep(1);
    setPageStep(2);
    setTickPosition(QSlider::TicksBelow);
    // actionTriggered comes before the slider applies the action's value, so
    // it is only noted here; event() reports it once the value is in place.
    connect(this, &QAbstractSlider::actionTriggered, this, [this] { ++unreportedActions_; });
}

void TTrackBar::setMeaning(Meaning meaning) { meaning_ = std::move(meaning); }

void TTrackBar::setPosition(int position) {
    const int clamped = std::clamp(position, minimum(), maximum());
    if (clamped == value()) return;
    setValue(clamped);
    emit changed();
}

// Every user action reaches the slider as an event (mouse, key, wheel, or the
// timer that repeats a page step while the button is held), so reporting
// after each event sees every action with its final value.
bool TTrackBar::event(QEvent* event) {
    const int actionsBefore = unreportedActions_;
    const bool handled = QSlider::event(event);
    noteOperationStart(*event, actionsBefore);
    const bool ended = endsOperation(*event);
    reportActions();
    if (ended) emit changed();
    return handled;
}

QRect TTrackBar::partRect(QStyle::SubControl part) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, part, this);
}

QVariant TTrackBar::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query != Qt::ImCursorRectangle) return QSlider::inputMethodQuery(query);
    return partRect(QStyle::SC_SliderHandle);
}

// Qt's slider pages only on a press on its groove, a few pixels high, where
// the user expects a press anywhere on the track beside the thumb to page; so
// such a press is taken to the groove in the same column. Below or above the
// thumb it stays where it is and does nothing.
void TTrackBar::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPoint onGroove(at.x(), partRect(QStyle::SC_SliderGroove).center().y());
    const QRect thumb = partRect(QStyle::SC_SliderHandle);
    if (thumb.contains(at) || thumb.contains(onGroove)) return QSlider::mousePressEvent(event);
    QMouseEvent moved(event->type(), onGroove, event->globalPosition() + (onGroove - at),
                      event->button(), event->buttons(), event->modifiers());
    QSlider::mousePressEvent(&moved);
    event->setAccepted(moved.isAccepted());
}

// Qt's slider hands on a turn that moves it no further, and the form around
// it would scroll: a user who turns the wheel on the slider they are using
// must not see the window move at its end.
void TTrackBar::wheelEvent(QWheelEvent* event) {
    QSlider::wheelEvent(event);
    if (hasFocus()) event->accept();
}

// A handler may open a modal box and so re-enter event(); counting down one
// by one keeps every action reported exactly once.
void TTrackBar::reportActions() {
    while (unreportedActions_ > 0) {
        --unreportedActions_;
        emit changed();
    }
}

void TTrackBar::noteOperationStart(const QEvent& event, int actionsBefore) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The slider accepts exactly the presses it acts on: the thumb or the track.
            mouseOperation_ = event.isAccepted();
            break;
        case QEvent::KeyPress:
            // Keys the slider does not act on (Tab, letters) start no operation.
            keyOperation_ = unreportedActions_ > actionsBefore;
            break;
        default:
            break;
    }
}

bool TTrackBar::endsOperation(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonRelease:
            return std::exchange(mouseOperation_, false);
        case QEvent::KeyRelease:
            // A held key repeats its press; only letting go ends the operation.
            if (static_cast<const QKeyEvent&>(event).isAutoRepeat()) return false;
            return std::exchange(keyOperation_, false);
        default:
            return false;
    }
}
