// Where the windows open: centred by their outer size, frame and title bar
// included, as a window manager shows them.
#pragma once

#include <QPoint>

class QRect;
class QSize;
class QWidget;

// The top-left corner of a window of outer size `outer` centred in `area`,
// with integer division.
QPoint CentredOuterOrigin(const QRect& area, const QSize& outer);

// Centres the window on the primary screen's desktop at once, by its own size
// while no frame is known, and once more when the window manager has framed
// it, which it does only after the window is shown.
void CentreOnDesktop(QWidget& window);
