#include <QtTest>

#include "ui/desktop/FormScale.h"
#include "ui/desktop/Placement.h"

// How large a form is drawn in the room a screen leaves it, the sizes a
// window can be given there, and where a window centred on the display opens.
class TestFormSize : public QObject {
    Q_OBJECT
private slots:
    void scaleInRoom_data();
    void scaleInRoom();
    void grantedSize_data();
    void grantedSize();
    void centredOnTheDisplay_data();
    void centredOnTheDisplay();
};

void TestFormSize::scaleInRoom_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("room to spare") << QSize(1000, 700) << 1.0;
    QTest::newRow("exactly the form's size") << QSize(792, 566) << 1.0;
    QTest::newRow("a pixel short across") << QSize(791, 566) << 791.0 / 792;
    QTest::newRow("short in height, the narrower side") << QSize(1024, 537) << 537.0 / 566;
    QTest::newRow("short both ways, the tighter one") << QSize(700, 540) << 700.0 / 792;
    QTest::newRow("at 80 % exactly") << QSize(792, 453) << 453.0 / 566;
    QTest::newRow("below 80 %, it scrolls") << QSize(792, 452) << 1.0;
    QTest::newRow("far too small, it scrolls") << QSize(320, 240) << 1.0;
}

void TestFormSize::scaleInRoom() {
    QFETCH(QSize, room);
    QFETCH(qreal, scale);
    const qreal got = FormScaleInRoom(QSize(792, 566), room);
    QCOMPARE(got, scale);
    // Where it is drawn smaller, the form at that scale fills the room in one
    // direction and fits it in the other.
    const QRect drawn = ScaledRect(QRect(0, 0, 792, 566), got);
    if (got < 1) {
        QVERIFY(drawn.width() <= room.width() && drawn.height() <= room.height());
        QVERIFY(drawn.width() == room.width() || drawn.height() == room.height());
    }
}

void TestFormSize::grantedSize_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("limit");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("granted");
    QTest::newRow("whole pixels: any size")
        << QSize(791, 565) << QSize(0, 0) << 1.0 << QSize(791, 565);
    QTest::newRow("200 %: any size") << QSize(791, 565) << QSize(0, 0) << 2.0 << QSize(791, 565);
    QTest::newRow("125 %: steps of one pixel")
        << QSize(791, 565) << QSize(0, 0) << 1.25 << QSize(791, 565);
    // 694 and 695 logical pixels are 1041 and 1043 of the screen's.
    QTest::newRow("150 %, up to the next even width")
        << QSize(694, 496) << QSize(900, 500) << 1.5 << QSize(696, 496);
    QTest::newRow("150 %, down within the room")
        << QSize(907, 566) << QSize(0, 0) << 1.5 << QSize(905, 565);
    QTest::newRow("150 %, no further than the limit")
        << QSize(694, 496) << QSize(695, 496) << 1.5 << QSize(695, 496);
}

void TestFormSize::grantedSize() {
    QFETCH(QSize, wanted);
    QFETCH(QSize, limit);
    QFETCH(qreal, ratio);
    QFETCH(QSize, granted);
    QCOMPARE(GrantedSizeWithin(wanted, limit, ratio), granted);
}

// A 1024 x 768 display and the About window's frame, 383 x 202, unless a
// row gives another.
void TestFormSize::centredOnTheDisplay_data() {
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("origin");
    const QSize about(383, 202);
    QTest::newRow("no panel") << QRect(0, 0, 1024, 768) << about << QPoint(320, 283);
    QTest::newRow("a panel at the bottom, clear of the window")
        << QRect(0, 0, 1024, 728) << about << QPoint(320, 283);
    QTest::newRow("a panel at the top, clear of the window")
        << QRect(0, 32, 1024, 736) << about << QPoint(320, 283);
    QTest::newRow("a panel at the left, clear of the window")
        << QRect(48, 0, 976, 768) << about << QPoint(320, 283);
    QTest::newRow("a panel at the bottom, under the window: moved up")
        << QRect(0, 0, 1024, 728) << QSize(383, 700) << QPoint(320, 28);
    QTest::newRow("a panel at the top, under the window: moved down")
        << QRect(0, 32, 1024, 736) << QSize(383, 720) << QPoint(320, 32);
    QTest::newRow("a panel at the left, under the window: moved right")
        << QRect(400, 0, 624, 768) << about << QPoint(400, 283);
    QTest::newRow("larger than the work area: at its top left")
        << QRect(0, 32, 1024, 736) << QSize(1100, 800) << QPoint(0, 32);
}

void TestFormSize::centredOnTheDisplay() {
    QFETCH(QRect, workArea);
    QFETCH(QSize, outer);
    QFETCH(QPoint, origin);
    QCOMPARE(DisplayCentredOrigin(QRect(0, 0, 1024, 768), workArea, outer), origin);
}

QTEST_APPLESS_MAIN(TestFormSize)
#include "tst_formsize.moc"
