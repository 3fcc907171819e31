#include "ui/desktop/ReadableColours.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

double relativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

QColor mixed(const QColor& from, const QColor& to, int step) {
    const auto channel = [step](int a, int b) { return a + (b - a) * step / 255; };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

// Calls its function on every palette change of the widget it watches.
class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget& window, std::function<void()> apply)
        : QObject(&window), apply_(std::move(apply)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) apply_();
        return false;
    }

private:
    std::function<void()> apply_;
};

}  // namespace

double ContrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Towards black on a light ground and towards white on a dark one, whichever
// end stands out more; mixing with black or white keeps the hue.
QColor ReadableShade(const QColor& colour, const QColor& ground, double ratio) {
    const bool darker = ContrastRatio(Qt::black, ground) >= ContrastRatio(Qt::white, ground);
    const QColor end = darker ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step < 255; ++step) {
        const QColor shade = mixed(colour, end, step);
        if (ContrastRatio(shade, ground) >= ratio) return shade;
    }
    return end;
}

void FollowPalette(QWidget& window, std::function<void()> apply) {
    apply();
    new PaletteFollower(window, std::move(apply));
}

void KeepTextReadable(QWidget& text, std::function<QColor(const QPalette&)> hue) {
    QWidget& window = *text.window();
    FollowPalette(window, [&text, &window, hue = std::move(hue)] {
        const QPalette& palette = window.palette();
        const QColor shade = ReadableShade(hue(palette), palette.color(QPalette::Window));
        QPalette own = text.palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            own.setColor(group, QPalette::WindowText, shade);
        text.setPalette(own);
    });
}
