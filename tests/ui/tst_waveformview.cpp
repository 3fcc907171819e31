/*
 * Checks the waveform drawing pixel by pixel: tones or hand-written bytes go into the shared
 * ToneBuffer, DrawWaveform() turns them into a red left and a blue right curve on a TPaintImage,
 * and the tests read the canvas back. The buffer interleaves the channels, left byte first, and a
 * byte's row is half its value. ToneBuffer and PlotPointCount are globals, so init() sets them up
 * afresh and cleanup() releases the buffer. The last two tests look at what reaches the screen:
 * the surface over its parent, and the dotted background at several scales.
 */
#include <QLabel>
#include <QtTest>
#include <cmath>
#include <numbers>

#include "engine/ToneBuffer.h"
#include "ui/WaveformView.h"
#include "ui/widgets/PaintImage.h"

namespace {

// qRgb() sets the alpha to 255, as pixel() reports it for an RGB32 image, so plain == compares
// colours here.
const QRgb white = qRgb(255, 255, 255);
const QRgb red = qRgb(255, 0, 0);
const QRgb blue = qRgb(0, 0, 255);

// The rows of one column that carry a colour.
QList<int> rowsIn(const QImage& image, int column, QRgb colour) {
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(column, y) == colour) rows << y;
    return rows;
}

// Column by column, each from the top.
QList<QPoint> pixelsOf(const QImage& image, QRgb colour) {
    QList<QPoint> found;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == colour) found << QPoint(x, y);
    return found;
}

// Sets a channel's first frames to bytes that halve to the given heights.
void writeHeights(std::size_t channelOffset, const QList<int>& heights) {
    // Frame f of a channel lies at byte 2 * f + channelOffset, with offset 0 for left and 1 for
    // right. A height must not exceed 127, since its double has to fit in one byte.
    for (int frame = 0; frame < heights.size(); ++frame)
        WriteToneByte(ToneBuffer, 2 * static_cast<std::size_t>(frame) + channelOffset,
                      static_cast<std::uint8_t>(2 * heights[frame]));
}

// One channel's arguments for FillChannel(), with the phase in radians. The amplitude is narrowed
// to std::int8_t in drawTones(), so it must stay within 127.
struct Tone {
    double frequency;
    int amplitude;
    double phase;
};

}  // namespace

// QTest::addColumn<Tone>() and QFETCH need the type known to Qt's meta-type system, and the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Tone)

class TestWaveformView : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls these two around every data row, not just every test function, so a row may
    // change PlotPointCount or release the buffer without disturbing the next.
    void init();
    void cleanup();

    void pointCountFollowsTheSurfaceWidth_data();
    void pointCountFollowsTheSurfaceWidth();
    void curvesStartAtTheFirstBytes();
    void curvesStayAboveTheBottomRow_data();
    void curvesStayAboveTheBottomRow();
    void silentChannelsDrawStraightLines();
    void segmentsLeaveOutTheirEndPoint_data();
    void segmentsLeaveOutTheirEndPoint();
    void withoutBufferOnlyTheBlankSurface();
    void surfaceShowsWhatLiesBeneath_data();
    void surfaceShowsWhatLiesBeneath();
    void backgroundKeepsEveryDot_data();
    void backgroundKeepsEveryDot();

private:
    void drawTones(const Tone& left, const Tone& right);

    TPaintImage* surface_ = nullptr;
};

void TestWaveformView::init() {
    Q_INIT_RESOURCE(veltrane);
    surface_ = new TPaintImage;
    // The size has to be set before SetUpWaveformView(), which derives PlotPointCount from the
    // width: 402 pixels give 403 points.
    surface_->resize(402, 129);
    SetUpWaveformView(*surface_);
    QVERIFY(AllocateToneBuffer());
}

void TestWaveformView::cleanup() {
    ReleaseToneBuffer();
    delete surface_;
}

void TestWaveformView::drawTones(const Tone& left, const Tone& right) {
    // Channel 0 is the left one, channel 1 the right. Both are filled before the single draw,
    // which always goes to surface_, even when a test has a surface of its own.
    FillChannel(left.frequency, static_cast<std::int8_t>(left.amplitude), left.phase, 0);
    FillChannel(right.frequency, static_cast<std::int8_t>(right.amplitude), right.phase, 1);
    DrawWaveform(*surface_);
}

void TestWaveformView::pointCountFollowsTheSurfaceWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pointCount");
    QTest::newRow("the window's view") << 402 << 403;
    QTest::newRow("a narrower surface") << 100 << 101;
}

// The last point lies one pixel beyond the surface.
void TestWaveformView::pointCountFollowsTheSurfaceWidth() {
    QFETCH(int, width);
    QFETCH(int, pointCount);
    TPaintImage surface;
    surface.resize(width, 129);

    SetUpWaveformView(surface);

    QCOMPARE(PlotPointCount, pointCount);
}

void TestWaveformView::curvesStartAtTheFirstBytes() {
    // At phase 0 a tone starts at its highest level, 127 + 63 = 190, which halves to row 95. For
    // 189 the half is cut off, giving row 94.
    drawTones({1000, 63, 0}, {1000, 63, 0});
    const QImage& image = surface_->canvas();

    // Bytes 190 and 189: the right channel runs one step ahead.
    QCOMPARE(rowsIn(image, 0, red), QList<int>{95});
    QCOMPARE(rowsIn(image, 0, blue), QList<int>{94});
}

void TestWaveformView::curvesStayAboveTheBottomRow_data() {
    QTest::addColumn<Tone>("tone");
    QTest::newRow("1000 Hz, full amplitude") << Tone{1000, 126, 0};
    QTest::newRow("20000 Hz, full amplitude, steep lines") << Tone{20000, 126, 1.0};
    QTest::newRow("1 Hz at its lowest, half a turn") << Tone{1, 126, std::numbers::pi};
}

// Bytes 1..253 halve to rows 0..126, so the bottom-left pixel, the surface's
// transparent colour, stays white, and only pure colours are drawn.
void TestWaveformView::curvesStayAboveTheBottomRow() {
    QFETCH(Tone, tone);
    drawTones(tone, tone);
    const QImage& image = surface_->canvas();

    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            QVERIFY2(pixel == white || pixel == red || pixel == blue,
                     qPrintable(QString("%1, %2").arg(x).arg(y)));
            if (pixel != white) {
                // The highest byte, 127 + 126 = 253, halves to 126, so rows 127 and 128 of the 129
                // stay blank.
                QVERIFY(y <= 126);
                ++drawn;
            }
        }
    }
    // Both channels carry the same tone, so blue may hide red. The 402 columns still hold at least
    // one coloured pixel each.
    QVERIFY(drawn >= 402);
    QCOMPARE(image.pixel(0, 128), white);
    // Every column shows the curves, the last one included.
    for (int x = 0; x < image.width(); ++x) QVERIFY(!rowsIn(image, x, blue).isEmpty());
}

void TestWaveformView::silentChannelsDrawStraightLines() {
    // Levels 190 (row 95) and trunc(-126 + 127) = 1 (row 0).
    drawTones({0, 63, 0}, {0, 126, std::numbers::pi});
    const QImage& image = surface_->canvas();

    QList<QPoint> expectedRed;
    QList<QPoint> expectedBlue;
    // The points go in by ascending column, the order in which pixelsOf() reports them, because
    // the lists are compared element by element.
    for (int x = 0; x < 402; ++x) {
        expectedRed << QPoint(x, 95);
        expectedBlue << QPoint(x, 0);
    }
    QCOMPARE(pixelsOf(image, red), expectedRed);
    QCOMPARE(pixelsOf(image, blue), expectedBlue);

    // On the same level the right channel, drawn second, covers the left one.
    drawTones({0, 63, 0}, {0, 63, 0});
    QCOMPARE(pixelsOf(image, red), QList<QPoint>{});
    QCOMPARE(pixelsOf(image, blue), expectedRed);
}

void TestWaveformView::segmentsLeaveOutTheirEndPoint_data() {
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<QList<QPoint>>("pixels");
    QTest::newRow("one point: a segment onto itself draws nothing")
        << 1 << QList<int>{40, 50} << QList<QPoint>{};
    QTest::newRow("flat segment: its start only")
        << 2 << QList<int>{40, 40} << QList<QPoint>{{0, 40}};
    // The line from (0, 10) to (1, 20) has ten rows to cover without its end, five in each column.
    // The end (1, 20) would be the start of a following segment, which is how joints get drawn
    // once.
    QTest::newRow("steep segment down: the end row stays blank")
        << 2 << QList<int>{10, 20} << QList<QPoint>{{0, 10}, {0, 11}, {0, 12}, {0, 13}, {0, 14},
                                                    {1, 15}, {1, 16}, {1, 17}, {1, 18}, {1, 19}};
    // Drawn from row 20 upwards, but listed from the top of each column as pixelsOf() finds them.
    // Here the end left out is (1, 16).
    QTest::newRow("steep segment up")
        << 2 << QList<int>{20, 16} << QList<QPoint>{{0, 19}, {0, 20}, {1, 17}, {1, 18}};
    QTest::newRow("joints drawn once, last point left out")
        << 3 << QList<int>{10, 11, 13} << QList<QPoint>{{0, 10}, {1, 11}, {2, 12}};
}

void TestWaveformView::segmentsLeaveOutTheirEndPoint() {
    QFETCH(int, pointCount);
    QFETCH(QList<int>, heights);
    QFETCH(QList<QPoint>, pixels);
    FillChannel(0, 126, std::numbers::pi, 1);  // the right channel out of the way on row 0
    writeHeights(0, heights);
    // Replaces the count set in init(), so that only the frames just written are drawn and the
    // rest of the left channel does not matter.
    PlotPointCount = pointCount;

    DrawWaveform(*surface_);

    QCOMPARE(pixelsOf(surface_->canvas(), red), pixels);
}

void TestWaveformView::withoutBufferOnlyTheBlankSurface() {
    // Curves are put on the canvas first, so the comparison also proves that drawing without a
    // buffer wipes the old picture.
    drawTones({1000, 126, 0}, {1000, 126, 0});
    ReleaseToneBuffer();

    DrawWaveform(*surface_);

    // QImage's == compares size and format too, so the canvas must be RGB32 for this to match.
    QImage blank(402, 129, QImage::Format_RGB32);
    blank.fill(white);
    QCOMPARE(surface_->canvas(), blank);
}

void TestWaveformView::surfaceShowsWhatLiesBeneath_data() {
    QTest::addColumn<QRgb>("bottomLeft");
    QTest::addColumn<QRgb>("transparent");
    QTest::newRow("white bottom-left pixel: the blank surface is see-through") << white << white;
    // With red as the transparent colour the left curve turns into gaps showing the panel, while
    // the white ground becomes opaque.
    QTest::newRow("the bottom-left pixel's colour decides") << red << red;
}

// What the window shows: the picture beneath wherever the surface has its
// transparent colour, the surface's own pixels elsewhere.
void TestWaveformView::surfaceShowsWhatLiesBeneath() {
    QFETCH(QRgb, bottomLeft);
    QFETCH(QRgb, transparent);
    const QRgb beneath = qRgb(0, 128, 0);
    QWidget panel;
    panel.resize(402, 129);
    panel.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, beneath);
    panel.setPalette(palette);
    // Declared after its parent, so it is destroyed first; in the other order the panel would try
    // to delete an object on the stack.
    TPaintImage surface(&panel);
    surface.resize(402, 129);
    SetUpWaveformView(surface);
    // Used here to fill the shared buffer; its drawing lands on surface_, so the local surface
    // needs the DrawWaveform() call that follows.
    drawTones({1000, 63, 0}, {0, 63, 0});
    DrawWaveform(surface);
    // Set after drawing, which would otherwise paint over it.
    surface.canvas().setPixel(0, 128, bottomLeft);

    const QImage shown = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);

    const QImage& drawn = surface.canvas();
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb expected = drawn.pixel(x, y) == transparent ? beneath : drawn.pixel(x, y);
            QVERIFY2(shown.pixel(x, y) == expected, qPrintable(QString("%1, %2").arg(x).arg(y)));
        }
    }
}

void TestWaveformView::backgroundKeepsEveryDot_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("the layout's size") << 1.0;
    QTest::newRow("80 %, the smallest the form is drawn") << 0.8;
    QTest::newRow("81 %") << 0.81;
    QTest::newRow("90 %") << 0.9;
    QTest::newRow("125 %") << 1.25;
    QTest::newRow("150 %") << 1.5;
    QTest::newRow("200 % at 91 %") << 1.82;
    QTest::newRow("200 %") << 2.0;
}

// Each dot of the picture shows black where its place falls at the ratio,
// inside the picture, the bottom row's too where rounding would push it out.
void TestWaveformView::backgroundKeepsEveryDot() {
    QFETCH(qreal, ratio);
    // QImage only warns about a coordinate outside the picture, so a dot placed there would go
    // unnoticed without this.
    QTest::failOnWarning(QRegularExpression("out of range"));
    QLabel picture;

    ShowViewBackground(picture, ratio);

    const QImage shown = picture.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage dots = QImage(":/background.xbm").convertToFormat(QImage::Format_RGB32);
    const auto place = [ratio](int at, int count) {
        // A picture of 128 rows shown in 102, for example, puts row 127 at 101.6, which rounds to
        // 102, one past the end, and is held at 101.
        return std::min(static_cast<int>(std::lround(at * ratio)), count - 1);
    };
    int found = 0;
    for (int y = 0; y < dots.height(); ++y) {
        for (int x = 0; x < dots.width(); ++x) {
            if (dots.pixel(x, y) != qRgb(0, 0, 0)) continue;
            const QPoint at(place(x, shown.width()), place(y, shown.height()));
            QVERIFY2(shown.pixel(at) == qRgb(0, 0, 0),
                     qPrintable(QString("the dot at %1, %2 is missing at %3, %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(at.x())
                                    .arg(at.y())));
            ++found;
        }
    }
    // Counts dots of the source picture, so the number is the same at every ratio, even where two
    // dots share a pixel. It also fails if the picture does not load, when the loops would check
    // nothing.
    QCOMPARE(found, 228);
}

QTEST_MAIN(TestWaveformView)
#include "tst_waveformview.moc"
