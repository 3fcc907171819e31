#include "ui/desktop/Placement.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointF>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/desktop/CompositorRoom.h"

namespace {

QMargins frameMargins(const QWidget& window) {
    return window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
}

// At a scale of a fraction every logical place and size is rounded from the
// screen's pixels, and the frame's sides too: one logical pixel kept free at
// each edge keeps the rounded frame inside the work area.
QRect workArea(const QScreen& screen) {
    const qreal ratio = screen.devicePixelRatio();
    const QRect area = LogicalWorkArea(screen.geometry(), screen.availableGeometry(), ratio);
    return ratio == std::floor(ratio) ? area : area.marginsRemoved(QMargins(1, 1, 1, 1));
}

// The room for a window's outer size on the screen, whether it keeps the
// window clear of the desktop's panels, and whether it lies in the screen's
// work area, where the program can place the window; elsewhere the window
// manager places it.
struct Room {
    QSize size;
    bool clearOfPanels;
    bool inWorkArea = true;
};

// An X server that XWayland runs names its screens so.
bool underXWayland(const QScreen& screen) {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           screen.name().startsWith(QLatin1String("XWAYLAND"));
}

// Under XWayland the X work area may still be the whole screen beside a
// panel (KWin 5 at a fractional scale publishes it so): the compositor's own
// room bounds it, and where it is the smaller, the compositor, which knows
// where its panels lie, places the window. XWayland gives X programs the
// compositor's logical pixels, which Qt divides by its own scale.
Room roomUnderXWayland(const QScreen& screen, const QSize& area) {
    const QSize told = CompositorRoom(RoomFor::XWindow);
    const qreal ratio = screen.devicePixelRatio();
    const QSize room(static_cast<int>(told.width() / ratio),
                     static_cast<int>(told.height() / ratio));
    if (told.isEmpty() || area.boundedTo(room) == area) return {area, true};
    return {area.boundedTo(room), true, false};
}

// On Wayland the screen's available geometry is the whole output, panels
// included: only the compositor knows the room it gives a window, and it
// places the window inside that room itself.
Room windowRoom(const QScreen& screen) {
    const QSize area = workArea(screen).size();
    if (underXWayland(screen)) return roomUnderXWayland(screen, area);
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return {area, true};
    const QSize told = CompositorRoom(RoomFor::WaylandWindow);
    return told.isEmpty() ? Room{area, false} : Room{area.boundedTo(told), true};
}

// The smallest a window may be made where its room may run under a panel.
constexpr QSize smallestWindow(200, 150);

// A window keeps the size it is given; where its room may run under a panel,
// the user can make it smaller by its borders, down to a size where the form
// scrolls.
void limitSize(QWidget& window, const QSize& size, bool clearOfPanels) {
    if (clearOfPanels) {
        window.setFixedSize(size);
        return;
    }
    window.setMinimumSize(size.boundedTo(smallestWindow));
    window.setMaximumSize(size);
    window.resize(size);
}

// How much room a scroll bar takes from the form's view, with the gap some
// styles leave between the two.
int scrollBarExtent(const QScrollArea& area) {
    const QStyle* style = area.style();
    int extent = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &area);
    if (style->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, &area) != 0)
        extent += style->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, &area);
    return extent;
}

// The room kept around a control that scrolls into view, so that the user
// sees where it stands; the layout's own spacing.
constexpr int fullMargin = 8;

// Where a scroll bar moves the view so that the stretch from `start` of
// `length` shows in the view from `shown` of `room`: whole, with a margin
// where there is room for one, or its middle where it is longer than the view.
int scrolledTo(int start, int length, int shown, int room) {
    if (length > room) return start + (length - room) / 2;
    const int margin = std::min(fullMargin, (room - length) / 2);
    if (start < shown) return start - margin;
    if (start + length > shown + room) return start + length + margin - room;
    return shown;
}

// The nearest top-left corner at which `outer` lies inside `area`, its own
// where it does; the area's top left where it is too large for it.
QPoint movedInside(const QRect& area, const QRect& outer) {
    return {qBound(area.left(), outer.left(), area.right() + 1 - outer.width()),
            qBound(area.top(), outer.top(), area.bottom() + 1 - outer.height())};
}

// What goes with a control in its group: the captions that name it, then
// the group's other controls that Tab reaches.
QList<const QWidget*> companionsOf(const QWidget& control) {
    QList<const QWidget*> captions;
    QList<const QWidget*> stops;
    const auto siblings =
        control.parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* sibling : siblings) {
        if (sibling == &control || sibling->isHidden()) continue;
        const auto* label = qobject_cast<const QLabel*>(sibling);
        if (label != nullptr && label->buddy() == &control)
            captions << sibling;
        else if (label == nullptr && (sibling->focusPolicy() & Qt::TabFocus) != 0)
            stops << sibling;
    }
    return captions + stops;
}

// The wheel event the program sends on for `event`, in another place, turn or
// modifiers: a new event of the program's, not the user's own.
QWheelEvent resent(const QWheelEvent& event, QPointF position, QPoint angleDelta, QPoint pixelDelta,
                   Qt::KeyboardModifiers modifiers) {
    return {position,  event.globalPosition(), pixelDelta,       angleDelta,    event.buttons(),
            modifiers, event.phase(),          event.inverted(), event.source()};
}

// The view of a form too large for its window. The wheel scrolls down, and
// across with Shift held, as it does on the desktop's own programs; over a
// slider too, unless the slider has the focus (a click or Tab gives it), so
// that scrolling never moves a tone's slider by chance. Where the form is
// whole, a slider under the pointer takes the wheel, focused or not. The
// control with the focus comes into view whole, not only an edit's text
// cursor: when the window first shows, whenever the focus moves, and when
// the view changes its size.
class FormScrollArea : public QScrollArea {
public:
    FormScrollArea(QWidget* parent, QWidget* form) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        // The controls in the form are the stops in the focus order, the view is none.
        setFocusPolicy(Qt::NoFocus);
        setWidget(form);
        for (QAbstractSlider* slider : form->findChildren<QAbstractSlider*>())
            slider->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { showWhole(now); });
    }

protected:
    // QScrollArea's own would bring only an edit's text cursor into view;
    // the focus change that follows brings the whole control.
    bool focusNextPrevChild(bool next) override {
        // NOLINTNEXTLINE(bugprone-parent-virtual-call)
        return QWidget::focusNextPrevChild(next);
    }

    // The slider's wheel event goes to the view as a new one: Qt hands the
    // user's own wheel events of one scroll to the widget that took the
    // first of them, which would bring it back to the slider. The view's own
    // scroll bars come here too, watched by QScrollArea.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto* slider = qobject_cast<QAbstractSlider*>(watched);
        if (event->type() != QEvent::Wheel || slider == nullptr ||
            !widget()->isAncestorOf(slider) || slider->hasFocus() || !scrolls())
            return QScrollArea::eventFilter(watched, event);
        const auto& wheel = static_cast<const QWheelEvent&>(*event);
        QWheelEvent toView = resent(wheel, viewport()->mapFromGlobal(wheel.globalPosition()),
                                    wheel.angleDelta(), wheel.pixelDelta(), wheel.modifiers());
        QCoreApplication::sendEvent(viewport(), &toView);
        return true;
    }

    void wheelEvent(QWheelEvent* event) override {
        if (!event->modifiers().testFlag(Qt::ShiftModifier) || event->angleDelta().x() != 0) {
            QScrollArea::wheelEvent(event);
            return;
        }
        QWheelEvent across =
            resent(*event, event->position(), event->angleDelta().transposed(),
                   event->pixelDelta().transposed(), event->modifiers() & ~Qt::ShiftModifier);
        QCoreApplication::sendEvent(horizontalScrollBar(), &across);
        event->setAccepted(across.isAccepted());
    }

    void showEvent(QShowEvent* event) override {
        QScrollArea::showEvent(event);
        showWhole(window()->focusWidget());
    }

    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        showWhole(window()->focusWidget());
    }

private:
    QRect inForm(const QWidget& control, const QRect& part) const {
        return {control.mapTo(widget(), part.topLeft()), part.size()};
    }

    bool fitsTheView(const QRect& place) const {
        return place.width() <= viewport()->width() && place.height() <= viewport()->height();
    }

    // All of the control where the view has room for it. A slider wider than
    // the view shows its thumb, where the focus is (a slider gives the
    // thumb's place as its cursor's), with the slider's height above and
    // below it, and with them what of its group the view has room for: a
    // caption that names it first, then its edit.
    QRect placeToShow(const QWidget& control) const {
        const QRect whole = inForm(control, control.rect());
        if (fitsTheView(whole) || qobject_cast<const QAbstractSlider*>(&control) == nullptr)
            return whole;
        const QRect thumb = control.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QRect shown = inForm(control, QRect(thumb.x(), 0, thumb.width(), control.height()));
        for (const QWidget* companion : companionsOf(control)) {
            const QRect together = shown | inForm(*companion, companion->rect());
            if (fitsTheView(together)) shown = together;
        }
        return shown;
    }

    bool scrolls() const {
        return horizontalScrollBar()->maximum() > 0 || verticalScrollBar()->maximum() > 0;
    }

    void showWhole(const QWidget* control) {
        if (control == nullptr || widget() == nullptr || !widget()->isAncestorOf(control)) return;
        const QRect place = placeToShow(*control);
        const QRect shown(-widget()->pos(), viewport()->size());
        horizontalScrollBar()->setValue(
            scrolledTo(place.x(), place.width(), shown.x(), shown.width()));
        verticalScrollBar()->setValue(
            scrolledTo(place.y(), place.height(), shown.y(), shown.height()));
    }
};

}  // namespace

QRect LogicalWorkArea(const QRect& screen, const QRect& available, qreal ratio) {
    if (screen.adjusted(-1, -1, 1, 1).contains(available)) return available;
    const QPointF fromCorner = QPointF(available.topLeft() - screen.topLeft()) / ratio;
    return QRect(screen.topLeft() + fromCorner.toPoint(), available.size());
}

QPoint CentredOuterOrigin(const QRect& area, const QSize& outer) {
    return {area.x() + (area.width() - outer.width()) / 2,
            area.y() + (area.height() - outer.height()) / 2};
}

QPoint DisplayCentredOrigin(const QRect& display, const QRect& workArea, const QSize& outer) {
    return movedInside(workArea, QRect(CentredOuterOrigin(display, outer), outer));
}

bool SizeGranted(int length, qreal ratio) {
    const int step = std::max(1, qRound(ratio));
    return qRound(length * ratio) % step == 0;
}

QSize GrantedSizeWithin(const QSize& wanted, const QSize& limit, qreal ratio) {
    const auto nearest = [ratio](int length, int bound) {
        const int direction = bound < length ? -1 : 1;
        while (length != bound && !SizeGranted(length, ratio)) length += direction;
        return length;
    };
    return {nearest(wanted.width(), limit.width()), nearest(wanted.height(), limit.height())};
}

QSize ClientSizeInRoom(const QSize& form, const QSize& room, int scrollBarExtent) {
    bool across = form.width() > room.width();
    bool down = form.height() > room.height();
    if (across && !down) down = form.height() + scrollBarExtent > room.height();
    if (down && !across) across = form.width() + scrollBarExtent > room.width();
    const QSize bars(down ? scrollBarExtent : 0, across ? scrollBarExtent : 0);
    return (form + bars).boundedTo(room);
}

WindowPlacement::WindowPlacement(QWidget& window, QWidget* form, FormScaled formScaled)
    : QObject(&window),
      window_(window),
      area_(new FormScrollArea(&window, form)),
      formScaled_(std::move(formScaled)),
      layoutSize_(form->size()) {
    form->setFixedSize(form->size());
    if (formScaled_) formScale_.emplace(*form);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(QMargins());
    layout->addWidget(area_);
    window.installEventFilter(this);
    if (const QScreen* screen = window.screen()) fit(*screen);
}

void WindowPlacement::Centre(CentredOn on) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return;
    centredOn_ = on;
    centreWhenFramed_ = ownFrame().isNull();
    fit(*primary);
    centre(*primary);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Hide:
            exposed_ = false;
            break;
        case QEvent::Expose:
            if (watched == window_.windowHandle()) exposed_ = window_.windowHandle()->isExposed();
            fitToNewFrame();
            break;
        case QEvent::Show:
            followWindowsScreen();
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
            fitToNewFrame();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// While the window manager puts its frame around the window, Qt works the
// frame out of the frame's window, which may not have its size yet (all of
// it on two sides, or sides less than none): the frame counts once the
// window is on the screen.
QMargins WindowPlacement::ownFrame() const { return exposed_ ? frameMargins(window_) : QMargins(); }

// A window manager frames a window only once it is mapped, so before its
// first show a window's frame is unknown; the frame of the window the user
// works in, which the same window manager drew, stands in for it. A frame,
// once known, stays while Qt knows none for a moment.
QMargins WindowPlacement::frameNow() const {
    const QMargins own = ownFrame();
    if (!own.isNull()) return own;
    const QWidget* active = QApplication::activeWindow();
    const QMargins standIn =
        active != nullptr && active != &window_ ? frameMargins(*active) : QMargins();
    return standIn.isNull() ? frame_ : standIn;
}

// The form at the largest scale that shows it whole in `room`, where it may
// be drawn smaller.
void WindowPlacement::scaleForm(const QSize& room) {
    if (!formScale_) return;
    const qreal scale = FormScaleInRoom(layoutSize_, room);
    if (scale == formScale_->scale()) return;
    formScale_->apply(scale);
    formScaled_(scale);
}

void WindowPlacement::fit(const QScreen& screen) {
    frame_ = frameNow();
    const qreal ratio = screen.devicePixelRatio();
    const Room room = windowRoom(screen);
    const QSize inner = GrantedSizeWithin(room.size.shrunkBy(frame_), {0, 0}, ratio);
    scaleForm(inner);
    const QSize client = ClientSizeInRoom(area_->widget()->size(), inner, scrollBarExtent(*area_));
    size_ = GrantedSizeWithin(client, inner, ratio);
    limitSize(window_, size_, room.clearOfPanels);
    placedByWindowManager_ = !room.inWorkArea;
}

// Placed by its client area: a move() would add the frame Qt knows of, none
// before the window manager has framed the window.
void WindowPlacement::placeFrameAt(const QPoint& origin) {
    placedAt_ = origin + QPoint(frame_.left(), frame_.top());
    window_.setGeometry(QRect(placedAt_, size_));
}

void WindowPlacement::centre(const QScreen& screen) {
    if (placedByWindowManager_) return;
    const QSize outer = size_.grownBy(frame_);
    placeFrameAt(centredOn_ == CentredOn::Display
                     ? DisplayCentredOrigin(screen.geometry(), workArea(screen), outer)
                     : CentredOuterOrigin(workArea(screen), outer));
    centred_ = true;
}

void WindowPlacement::keepInside(const QScreen& screen) {
    if (placedByWindowManager_) return;
    const QRect area = workArea(screen);
    const QRect outer(window_.geometry().topLeft() - QPoint(frame_.left(), frame_.top()),
                      size_.grownBy(frame_));
    if (area.contains(outer)) return;
    placeFrameAt(movedInside(area, outer));
    centred_ = false;
}

// A window that stands where it was centred, not moved by the user since,
// is centred again by its new frame.
void WindowPlacement::fitToNewFrame() {
    const bool framedAtLast = centreWhenFramed_ && !ownFrame().isNull();
    if (frameNow() == frame_ && !framedAtLast) return;
    const QScreen* screen = window_.screen();
    if (screen == nullptr) return;
    fit(*screen);
    if (framedAtLast || (centred_ && window_.geometry().topLeft() == placedAt_)) {
        centreWhenFramed_ = false;
        centre(*screen);
    } else {
        keepInside(*screen);
    }
}

void WindowPlacement::fitToScreen() {
    const QScreen* screen = window_.screen();
    if (screen == nullptr) return;
    fit(*screen);
    keepInside(*screen);
}

void WindowPlacement::followWindowsScreen() {
    if (followingWindow_ || window_.windowHandle() == nullptr) return;
    followingWindow_ = true;
    // Exposed once mapped, which the window manager lets it be once it has framed it.
    window_.windowHandle()->installEventFilter(this);
    connect(window_.windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) {
        followScreen(screen);
        fitToScreen();
    });
    followScreen(window_.screen());
}

void WindowPlacement::followScreen(QScreen* screen) {
    if (screen_ != nullptr) disconnect(screen_, nullptr, this, nullptr);
    screen_ = screen;
    if (screen != nullptr)
        connect(screen, &QScreen::availableGeometryChanged, this, &WindowPlacement::fitToScreen);
}
