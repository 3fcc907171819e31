#include "ui/WaveformView.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/ToneBuffer.h"
#include "ui/widgets/PaintImage.h"

int PlotPointCount = 0;

void SetUpWaveformView(TPaintImage& surface) {
    // The clip rectangle's right edge lies just past the surface's last
    // column, so the curves run one point beyond the surface.
    const QRect clip = surface.clipRect();
    PlotPointCount = clip.left() + clip.width() + 1;
}

namespace {

// The surface's 32-bit pixels, written directly: QImage::setPixel would check
// the format and the sharing of the image again for every pixel of every line.
class Pixels {
public:
    explicit Pixels(QImage& image)
        : bits_(image.bits()), stride_(image.bytesPerLine()), bounds_(image.rect()) {}

    // What falls outside the surface is clipped.
    void plot(QPoint at, QRgb colour) {
        if (bounds_.contains(at))
            reinterpret_cast<QRgb*>(bits_ + at.y() * stride_)[at.x()] = colour;
    }

private:
    uchar* bits_;
    qsizetype stride_;
    QRect bounds_;
};

// A 1-pixel line from `from` up to, but not including, `to`, so that a
// polyline sets each joint once, by the segment that starts there.
void drawSegment(Pixels& pixels, QPoint from, QPoint to, QRgb colour) {
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int stepX = from.x() < to.x() ? 1 : -1;
    const int stepY = from.y() < to.y() ? 1 : -1;
    int error = dx + dy;
    QPoint at = from;
    while (at != to) {
        pixels.plot(at, colour);
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            at.rx() += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            at.ry() += stepY;
        }
    }
}

// One channel's first frames as a polyline, one point per frame, the
// halved byte as the height, each point at its place in the screen's pixels.
void drawChannel(Pixels& pixels, const std::uint8_t* buffer, std::size_t channelOffset, QRgb colour,
                 qreal ratio) {
    // A surface wider than the buffer has frames can show only the frames there are.
    const int pointCount = std::min(PlotPointCount, static_cast<int>(ToneFrameCount));
    const auto pointAt = [&](int frame) {
        const int height =
            ReadToneByte(buffer, 2 * static_cast<std::size_t>(frame) + channelOffset) / 2;
        return QPoint(static_cast<int>(std::lround(frame * ratio)),
                      static_cast<int>(std::lround(height * ratio)));
    };
    QPoint pen = pointAt(0);
    for (int frame = 0; frame < pointCount; ++frame) {
        const QPoint next = pointAt(frame);
        drawSegment(pixels, pen, next, colour);
        pen = next;
    }
}

}  // namespace

void DrawWaveform(TPaintImage& surface) {
    QImage& image = surface.canvas();
    image.fill(Qt::white);
    if (const std::uint8_t* buffer = ToneBuffer; buffer != nullptr && !image.isNull()) {
        Pixels pixels(image);
        // The right channel comes second and covers the left one where they meet.
        drawChannel(pixels, buffer, 0, qRgb(255, 0, 0), image.devicePixelRatio());
        drawChannel(pixels, buffer, 1, qRgb(0, 0, 255), image.devicePixelRatio());
    }
    surface.update();
}

// Each dot of the picture becomes the block of screen pixels its place covers
// at `ratio`, at least one pixel, so that none is lost where the view is drawn
// smaller than its layout.
void ShowViewBackground(QLabel& picture, qreal ratio) {
    const QImage dots =
        QImage(QStringLiteral(":/background.xbm")).convertToFormat(QImage::Format_RGB32);
    const auto edge = [ratio](int at) { return static_cast<int>(std::lround(at * ratio)); };
    QImage shown(edge(dots.width()), edge(dots.height()), QImage::Format_RGB32);
    shown.fill(Qt::white);
    // Below 100 % the last row's or column's block can round onto the
    // picture's far edge; it is then drawn on the picture's last pixel.
    const auto block = [&](int x, int y) {
        const QPoint first(std::min(edge(x), shown.width() - 1),
                           std::min(edge(y), shown.height() - 1));
        return QRect(first, QPoint(std::max(first.x(), edge(x + 1) - 1),
                                   std::max(first.y(), edge(y + 1) - 1)));
    };
    for (int y = 0; y < dots.height(); ++y) {
        for (int x = 0; x < dots.width(); ++x) {
            if (dots.pixel(x, y) != qRgb(0, 0, 0)) continue;
            const QRect dot = block(x, y);
            for (int row = dot.top(); row <= dot.bottom(); ++row)
                for (int column = dot.left(); column <= dot.right(); ++column)
                    shown.setPixel(column, row, qRgb(0, 0, 0));
        }
    }
    shown.setDevicePixelRatio(picture.devicePixelRatioF());
    picture.setPixmap(QPixmap::fromImage(shown));
}
