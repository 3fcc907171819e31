/*
 * Checks the arithmetic that sizes and places windows, as tables of inputs and expected results.
 * The four functions under test get the screen, room and pixel ratio as arguments, so no window or
 * application object is needed and any display can be described in a row. Together they cover the
 * scale of a form, the size granted to a window, the usable part of the screen and the corner at
 * which a window opens.
 */
#include <QtTest>

#include "ui/desktop/FormScale.h"
#include "ui/desktop/Placement.h"

// How large a form is drawn in the room a screen leaves it, the sizes a
// window can be given there, the work area as Qt reports it, and where a
// window centred on the display opens.
class TestFormSize : public QObject {
    Q_OBJECT
private slots:
    void scaleInRoom_data();
    void scaleInRoom();
    void grantedSize_data();
    void grantedSize();
    void workArea_data();
    void workArea();
    void centredOnTheDisplay_data();
    void centredOnTheDisplay();
};

// The form is 792 x 566, and the smaller of the two ratios decides: a room of 700 x 540 gives
// 0.884 across and 0.954 down, so 700 / 792 is expected.
void TestFormSize::scaleInRoom_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("room to spare") << QSize(1000, 700) << 1.0;
    QTest::newRow("exactly the form's size") << QSize(792, 566) << 1.0;
    QTest::newRow("a pixel short across") << QSize(791, 566) << 791.0 / 792;
    QTest::newRow("short in height, the narrower side") << QSize(1024, 537) << 537.0 / 566;
    QTest::newRow("short both ways, the tighter one") << QSize(700, 540) << 700.0 / 792;
    // 453 / 566 is 0.8004 and still shrinks the form; one pixel less gives 0.7986, and the scale
    // goes back to 1 instead of shrinking further.
    QTest::newRow("at 80 % exactly") << QSize(792, 453) << 453.0 / 566;
    QTest::newRow("below 80 %, it scrolls") << QSize(792, 452) << 1.0;
    QTest::newRow("far too small, it scrolls") << QSize(320, 240) << 1.0;
}

void TestFormSize::scaleInRoom() {
    QFETCH(QSize, room);
    QFETCH(qreal, scale);
    const qreal got = FormScaleInRoom(QSize(792, 566), room);
    // QCOMPARE compares floating-point values with a small tolerance, so the last bits of the
    // quotient do not matter.
    QCOMPARE(got, scale);
    // Where it is drawn smaller, the form at that scale fills the room in one
    // direction and fits it in the other.
    const QRect drawn = ScaledRect(QRect(0, 0, 792, 566), got);
    // At scale 1 the room may be larger than the form or, as with 792 x 452, too small for it, so
    // neither check would hold there.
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
    // 907 and 906 logical pixels are 1361 and 1359 of the screen's, both odd, and 905 are 1358;
    // likewise 566 gives 849 and 565 gives 848. The wanted size is already past the limit, so it
    // shrinks to the next even count.
    QTest::newRow("150 %, down within the room")
        << QSize(907, 566) << QSize(0, 0) << 1.5 << QSize(905, 565);
    // 695 also comes to an odd count, 1043, but the limit stops the growth there.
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

// Screens of 1920 x 1080 and 1366 x 768 pixels, with a 32-pixel panel at the
// top, a 48-pixel one at the left or one at the bottom, in logical pixels as
// Qt reports them.
void TestFormSize::workArea_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRect>("area");
    QTest::newRow("no panel") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080) << 1.0
                              << QRect(0, 0, 1920, 1080);
    QTest::newRow("top panel, 100 %")
        << QRect(0, 0, 1920, 1080) << QRect(0, 32, 1920, 1048) << 1.0 << QRect(0, 32, 1920, 1048);
    QTest::newRow("top panel, 200 %")
        << QRect(0, 0, 960, 540) << QRect(0, 16, 960, 524) << 2.0 << QRect(0, 16, 960, 524);
    // 26 + 589 is 615 on a screen 614 high. That single pixel comes from rounding, so the corner
    // must stay as reported.
    QTest::newRow("top panel, 125 %, rounded a pixel past the screen")
        << QRect(0, 0, 1093, 614) << QRect(0, 26, 1093, 589) << 1.25 << QRect(0, 26, 1093, 589);
    QTest::newRow("bottom panel, 200 %")
        << QRect(0, 0, 960, 540) << QRect(0, 0, 960, 524) << 2.0 << QRect(0, 0, 960, 524);
    // Here 32 + 524 is 556, well past the screen's 540, which shows that only the corner is in the
    // screen's pixels: 32 / 2 gives 16, and 16 + 524 ends exactly at 540.
    QTest::newRow("top panel, 200 %, corner in the screen's pixels")
        << QRect(0, 0, 960, 540) << QRect(0, 32, 960, 524) << 2.0 << QRect(0, 16, 960, 524);
    QTest::newRow("top panel, 125 %, corner in the screen's pixels")
        << QRect(0, 0, 1093, 614) << QRect(0, 32, 1093, 589) << 1.25 << QRect(0, 26, 1093, 589);
    QTest::newRow("left panel, 200 %, corner in the screen's pixels")
        << QRect(0, 0, 960, 540) << QRect(48, 0, 936, 540) << 2.0 << QRect(24, 0, 936, 540);
}

void TestFormSize::workArea() {
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(qreal, ratio);
    QFETCH(QRect, area);
    QCOMPARE(LogicalWorkArea(screen, available, ratio), area);
}

// A 1024 x 768 display and the About window's frame, 383 x 202, unless a
// row gives another.
void TestFormSize::centredOnTheDisplay_data() {
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QPoint>("origin");
    const QSize about(383, 202);
    // (1024 - 383) / 2 is 320.5, expected as 320, and (768 - 202) / 2 is 283.
    QTest::newRow("no panel") << QRect(0, 0, 1024, 768) << about << QPoint(320, 283);
    QTest::newRow("a panel at the bottom, clear of the window")
        << QRect(0, 0, 1024, 728) << about << QPoint(320, 283);
    // The centre is the display's, not the work area's: centring in the work area would give 299
    // down instead of 283.
    QTest::newRow("a panel at the top, clear of the window")
        << QRect(0, 32, 1024, 736) << about << QPoint(320, 283);
    QTest::newRow("a panel at the left, clear of the window")
        << QRect(48, 0, 976, 768) << about << QPoint(320, 283);
    // Centred, the window would start at 34 and end at 734, past the work area's 728, so it moves
    // up by 6 to 28.
    QTest::newRow("a panel at the bottom, under the window: moved up")
        << QRect(0, 0, 1024, 728) << QSize(383, 700) << QPoint(320, 28);
    QTest::newRow("a panel at the top, under the window: moved down")
        << QRect(0, 32, 1024, 736) << QSize(383, 720) << QPoint(320, 32);
    QTest::newRow("a panel at the left, under the window: moved right")
        << QRect(400, 0, 624, 768) << about << QPoint(400, 283);
    // Centring would give a corner at -38 and -16; the top left corner of the work area wins, so
    // the overhang is at the right and bottom.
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
