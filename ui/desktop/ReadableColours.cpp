#include "ui/desktop/ReadableColours.h"

#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionHeader>
#include <QTableView>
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
    const auto channel = [step](int a, int b) { return a + qRound((b - a) * step / 255.0); };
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

constexpr QPalette::ColorGroup everyGroup[] = {QPalette::Active, QPalette::Inactive,
                                               QPalette::Disabled};

// The colours a text stands on in a palette, one for each colour group: an
// inactive window may have colours of its own.
using Grounds = std::function<QList<QColor>(const QPalette&)>;

QList<QColor> windowColours(const QPalette& palette) {
    QList<QColor> grounds;
    for (const auto group : everyGroup) grounds << palette.color(group, QPalette::Window);
    return grounds;
}

// The colour in the middle of a heading's section, where its text stands, as
// the style fills it with the palette's colours: no palette colour says which
// one it takes, nor how it shades it.
QColor headingGround(const QHeaderView& header, const QPalette& palette,
                     QPalette::ColorGroup group) {
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.palette = palette;
    option.palette.setCurrentColorGroup(group);
    option.state.setFlag(QStyle::State_Active, group != QPalette::Inactive);
    option.state.setFlag(QStyle::State_Enabled, group != QPalette::Disabled);
    option.orientation = header.orientation();
    option.rect = QRect(QPoint(0, 0), header.orientation() == Qt::Horizontal
                                          ? QSize(header.defaultSectionSize(), header.height())
                                          : QSize(header.width(), header.defaultSectionSize()));
    QImage section(option.rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    section.fill(palette.color(group, QPalette::Window));
    QPainter painter(&section);
    header.style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, &header);
    painter.end();
    return section.pixelColor(section.rect().center());
}

// A shade of `colour` readable on each of `grounds`.
QColor shadeOnAll(const QColor& colour, const QList<QColor>& grounds) {
    QColor shade = colour;
    for (const QColor& ground : grounds) shade = ReadableShade(shade, ground);
    return shade;
}

// Gives `text` the shade as its colour for `role`, in every colour group,
// now and after every change of its window's palette.
void keepReadable(QWidget& text, QPalette::ColorRole role,
                  std::function<QColor(const QPalette&)> hue, Grounds grounds) {
    QWidget& window = *text.window();
    FollowPalette(window,
                  [&text, &window, role, hue = std::move(hue), grounds = std::move(grounds)] {
                      const QPalette& palette = window.palette();
                      const QColor shade = shadeOnAll(hue(palette), grounds(palette));
                      QPalette own = text.palette();
                      for (const auto group : everyGroup) own.setColor(group, role, shade);
                      text.setPalette(own);
                  });
}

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
    keepReadable(text, QPalette::WindowText, std::move(hue), windowColours);
}

// The palette given is the window's: the header takes its colours from it,
// but learns of a change only after the window.
void KeepHeadingsReadable(QTableView& table) {
    const auto styleColour = [](const QPalette& palette) {
        return palette.color(QPalette::Active, QPalette::ButtonText);
    };
    for (QHeaderView* header : {table.horizontalHeader(), table.verticalHeader()}) {
        keepReadable(*header, QPalette::ButtonText, styleColour, [header](const QPalette& palette) {
            QList<QColor> grounds;
            for (const auto group : everyGroup) grounds << headingGround(*header, palette, group);
            return grounds;
        });
    }
}
