#include "ui/desktop/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

QMargins frameOf(const QWidget& window) {
    return window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
}

// move() places a window's frame, and a window without one by its client area.
void centre(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    window.move(
        CentredOuterOrigin(screen->availableGeometry(), window.size().grownBy(frameOf(window))));
}

// Centres its window once more on the first event after which the window
// manager's frame is known, and goes.
class FramedCentring : public QObject {
public:
    explicit FramedCentring(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Move || type == QEvent::Show || type == QEvent::Expose) &&
            !frameOf(window_).isNull()) {
            window_.removeEventFilter(this);
            centre(window_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

QPoint CentredOuterOrigin(const QRect& area, const QSize& outer) {
    return {area.x() + (area.width() - outer.width()) / 2,
            area.y() + (area.height() - outer.height()) / 2};
}

void CentreOnDesktop(QWidget& window) {
    centre(window);
    new FramedCentring(window);
}
