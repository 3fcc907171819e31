// Mouse clicks where a user would click: on a slider's thumb as it is drawn,
// and on one arrow of a spin button.
#pragma once

#include <QMetaType>
#include <QPoint>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "ui/widgets/UpDown.h"

// The option a slider paints itself with, which only its own class may ask for.
class SliderStyleOption : private QSlider {
public:
    static QStyleOptionSlider of(const QSlider& slider) {
        QStyleOptionSlider option;
        (slider.*&SliderStyleOption::initStyleOption)(&option);
        return option;
    }
};

inline QRect thumbRect(const QSlider& slider) {
    const QStyleOptionSlider option = SliderStyleOption::of(slider);
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                          &slider);
}

inline QPoint thumbCentre(const QSlider& slider) { return thumbRect(slider).center(); }

inline void clickThumb(QSlider& slider) {
    QTest::mouseClick(&slider, Qt::LeftButton, {}, thumbCentre(slider));
}

enum class Arrow { Up, Down };
Q_DECLARE_METATYPE(Arrow)

// Clicks the upper or the lower half, wherever the spin button's arrows lie
// within it; false when no arrow lies there.
[[nodiscard]] inline bool clickArrow(TUpDown& spin, Arrow arrow) {
    const QPoint at(spin.width() / 2,
                    arrow == Arrow::Up ? spin.height() / 4 : spin.height() * 3 / 4);
    QWidget* button = spin.childAt(at);
    if (button == nullptr) return false;
    QTest::mouseClick(button, Qt::LeftButton, {}, button->mapFrom(&spin, at));
    return true;
}
