#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QtTest>
#include <memory>

#include "ui/widgets/TrackBar.h"

// A press on a slider: anywhere on the control beside the thumb it pages by 2
// towards the press, whatever the style draws of the groove; on the thumb, or
// in its column, it pages not.
class TestTrackBarPress : public QObject {
    Q_OBJECT
private slots:
    void pagesTowardsAPressBesideTheThumb_data();
    void pagesTowardsAPressBesideTheThumb();
};

namespace {

QRect thumbOf(const TTrackBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.tickPosition = bar.tickPosition();
    option.tickInterval = bar.tickInterval();
    return bar.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &bar);
}

}  // namespace

void TestTrackBarPress::pagesTowardsAPressBesideTheThumb_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("across");  // pixels right of the thumb's centre
    QTest::addColumn<int>("row");     // of the 30-pixel control
    QTest::addColumn<int>("position");
    for (const QString style : {"Fusion", "Windows"}) {
        const auto row = [&style](const char* name) -> QTestData& {
            return QTest::addRow("%s, %s", qPrintable(style), name) << style;
        };
        row("top row, right of the thumb") << 100 << 0 << 502;
        row("top row, left of the thumb") << -100 << 0 << 498;
        row("among the ticks, right of the thumb") << 100 << 26 << 502;
        row("bottom row, left of the thumb") << -100 << 29 << 498;
        row("on the thumb") << 0 << 15 << 500;
        row("below the thumb") << 0 << 29 << 500;
    }
}

void TestTrackBarPress::pagesTowardsAPressBesideTheThumb() {
    QFETCH(QString, style);
    QFETCH(int, across);
    QFETCH(int, row);
    QFETCH(int, position);
    const std::unique_ptr<QStyle> drawn(QStyleFactory::create(style));
    QVERIFY(drawn != nullptr);
    TTrackBar bar;
    bar.setStyle(drawn.get());
    bar.setRange(0, 1000);
    bar.setTickInterval(10);
    bar.resize(685, 30);
    bar.setPosition(500);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(thumbOf(bar).center().x() + across, row));

    QCOMPARE(bar.position(), position);
}

QTEST_MAIN(TestTrackBarPress)
#include "tst_trackbarpress.moc"
