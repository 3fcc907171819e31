// Where the windows open and how large. A window shows its form, the
// controls at their designed size and places, whole where the screen's work
// area (the screen less the desktop's panels) has room for it and for the
// frame the window manager adds. Where it has not, a window that can draw its
// form smaller does so, whole, down to 80 % of its size; below that, or for a
// window that cannot, the window is as large as the work area allows and the
// form scrolls inside it. Windows open centred by their outer size, frame
// and title bar included: on the work area, or on the display.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QScreen>
#include <QSize>
#include <functional>
#include <optional>

#include "ui/desktop/FormScale.h"

class QRect;
class QScrollArea;
class QWidget;

// The screen's work area (the screen less the desktop's panels) in logical
// pixels, from the `available` area that Qt reports on the `screen` at its
// pixel `ratio`. Qt rounds the area's corner and its size each on its own,
// which may take it a pixel past the screen's edge. Qt 6.11 leaves the
// distance of the area's corner from the screen's in the screen's own pixels,
// so that at a scale over 1 the area runs out of the screen: that distance
// is then scaled as the size is.
QRect LogicalWorkArea(const QRect& screen, const QRect& available, qreal ratio);

// The top-left corner of a window of outer size `outer` centred in `area`,
// with integer division.
QPoint CentredOuterOrigin(const QRect& area, const QSize& outer);

// The top-left corner of a window of outer size `outer` centred on
// `display`, moved the least way into `workArea` where it would not lie
// inside it there.
QPoint DisplayCentredOrigin(const QRect& display, const QRect& workArea, const QSize& outer);

// What a window opens centred on: the screen's work area, or the whole
// display wherever the window then lies inside the work area.
enum class CentredOn { WorkArea, Display };

// The client size that shows a form of size `form` in `room`: the form's own
// where it fits, else as much of the room as the form and the scroll bars it
// then needs, each `scrollBarExtent` thick, take. A bar for one direction
// takes room from the other, which may then need its own.
QSize ClientSizeInRoom(const QSize& form, const QSize& room, int scrollBarExtent);

// Whether the window system grants a window `length` logical pixels at the
// screen's pixel `ratio`. Qt asks it for sizes in steps of one logical pixel
// rounded to the screen's pixels, two of them at 150 %, and the window
// manager gives a window a whole number of steps: a size of an odd number
// of the screen's pixels there would come one pixel short, enough for a
// scroll bar.
bool SizeGranted(int length, qreal ratio);

// The granted size nearest `wanted` in each direction, going towards
// `limit` (smaller or larger), at most to `limit` itself.
QSize GrantedSizeWithin(const QSize& wanted, const QSize& limit, qreal ratio);

// Holds a window's form and keeps the window whole inside the work area: at
// once, when the window manager's frame becomes known or changes, when the
// work area changes (a panel comes or goes) and when the window moves to
// another screen.
class WindowPlacement : public QObject {
public:
    // What a window does beyond its form's controls when the form is drawn
    // at another scale: its own drawings, and its texts fitted again.
    using FormScaled = std::function<void(qreal scale)>;

    // Puts `form`, sized as designed, into `window`, which it fills. With
    // `formScaled`, the form may be drawn smaller to show it whole.
    WindowPlacement(QWidget& window, QWidget* form, FormScaled formScaled = {});

    // Centres the window on the primary screen now, and once more when the
    // window manager has framed it, which it does only after the window is
    // shown; again whenever the frame changes while the window stands where
    // it was centred.
    void Centre(CentredOn on = CentredOn::WorkArea);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins ownFrame() const;
    void scaleForm(const QSize& room);
    QMargins frameNow() const;
    // Sizes the window to its form, within the screen's work area less the frame.
    void fit(const QScreen& screen);
    void placeFrameAt(const QPoint& origin);
    void centre(const QScreen& screen);
    void keepInside(const QScreen& screen);

    void fitToNewFrame();
    void fitToScreen();
    void followWindowsScreen();
    void followScreen(QScreen* screen);

    QWidget& window_;
    QScrollArea* area_;
    // Set for a window whose form may be drawn smaller.
    std::optional<FormScale> formScale_;
    FormScaled formScaled_;
    QSize layoutSize_;
    // The frame the window was last fitted with, and the size it was given:
    // the window's own size may for a moment be an older one, on its way
    // back from the window system.
    QMargins frame_;
    QSize size_;
    // Where the window's client area was last placed, and whether centred there.
    QPoint placedAt_;
    bool centred_ = false;
    CentredOn centredOn_ = CentredOn::WorkArea;
    // Set where the room lies somewhere in the work area that only the
    // window manager knows.
    bool placedByWindowManager_ = false;
    bool centreWhenFramed_ = false;
    bool exposed_ = false;
    QPointer<QScreen> screen_;
    bool followingWindow_ = false;
};
