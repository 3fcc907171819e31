#include <QImage>
#include <QtTest>

// The view's background picture, dot by dot: a dotted horizontal axis on
// row 63 and a vertical one on column 201, with tick marks every 44 columns
// (44 frames, about a millisecond) and every 15 rows.
namespace {

constexpr int axisRow = 63;
constexpr int axisColumn = 201;
constexpr int firstTick = 25;
constexpr int tickSpacing = 44;
constexpr int tickCount = 9;
constexpr int lastAxisDot = 399;

bool isTickColumn(int x) {
    return x >= firstTick && (x - firstTick) % tickSpacing == 0 &&
           (x - firstTick) / tickSpacing < tickCount;
}

// Row 63 is dotted every third column from 0, and again from the column
// after each tick, up to column 399; a tick column itself leaves a gap.
bool onHorizontalAxis(int x, int y) {
    if (y != axisRow || x > lastAxisDot || isTickColumn(x)) return false;
    if (x < firstTick) return x % 3 == 0;
    const int sinceTick = (x - firstTick) % tickSpacing;
    return (sinceTick - 1) % 3 == 0;
}

// Column 201 is dotted every third row from row 2 down to 62, and from row 64
// down to 127; the crossing itself stays blank.
bool onVerticalAxis(int x, int y) {
    if (x != axisColumn || y == axisRow) return false;
    return y < axisRow ? y >= 2 && (y - 2) % 3 == 0 : (y - 64) % 3 == 0;
}

bool onHorizontalTick(int x, int y) {
    return isTickColumn(x) && (y == 59 || y == 62 || y == 64 || y == 67);
}

bool onVerticalTick(int x, int y) {
    const int distance = std::abs(y - axisRow);
    const bool tickRow = distance >= 16 && distance <= 61 && (distance - 1) % 15 == 0;
    return tickRow && (x == axisColumn - 3 || x == axisColumn + 3);
}

bool isDot(int x, int y) {
    return onHorizontalAxis(x, y) || onVerticalAxis(x, y) || onHorizontalTick(x, y) ||
           onVerticalTick(x, y);
}

}  // namespace

class TestBackground : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyPixelFollowsTheAxes();
    void dotsAtTheLandmarks_data();
    void dotsAtTheLandmarks();

private:
    QImage picture_;
};

void TestBackground::initTestCase() {
    Q_INIT_RESOURCE(veltrane);
    QVERIFY(picture_.load(":/background.xbm"));
    picture_ = picture_.convertToFormat(QImage::Format_RGB32);
}

void TestBackground::everyPixelFollowsTheAxes() {
    QCOMPARE(picture_.size(), QSize(402, 128));
    int dots = 0;
    for (int y = 0; y < picture_.height(); ++y) {
        for (int x = 0; x < picture_.width(); ++x) {
            const QRgb expected = isDot(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            QVERIFY2(picture_.pixel(x, y) == expected, qPrintable(QString("%1, %2").arg(x).arg(y)));
            dots += isDot(x, y) ? 1 : 0;
        }
    }
    QCOMPARE(dots, 228);
}

// The places a reader of the picture checks first, written out by hand.
void TestBackground::dotsAtTheLandmarks_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("dot");
    QTest::newRow("axis starts at the left edge") << 0 << 63 << true;
    QTest::newRow("last axis dot before the first tick") << 24 << 63 << true;
    QTest::newRow("first tick leaves a gap in the axis") << 25 << 63 << false;
    QTest::newRow("axis resumes after the first tick") << 26 << 63 << true;
    QTest::newRow("axis dot before the second tick") << 68 << 63 << true;
    QTest::newRow("crossing") << 201 << 63 << false;
    QTest::newRow("last axis dot") << 399 << 63 << true;
    QTest::newRow("right edge") << 401 << 63 << false;
    QTest::newRow("top of the vertical axis") << 201 << 2 << true;
    QTest::newRow("above the top") << 201 << 1 << false;
    QTest::newRow("vertical axis above the crossing") << 201 << 62 << true;
    QTest::newRow("vertical axis below the crossing") << 201 << 64 << true;
    QTest::newRow("bottom of the vertical axis") << 201 << 127 << true;
    QTest::newRow("tick of the last horizontal mark") << 377 << 67 << true;
    QTest::newRow("top of a horizontal mark") << 69 << 59 << true;
    QTest::newRow("no dot between a mark's halves") << 69 << 60 << false;
    QTest::newRow("vertical mark, left dot") << 198 << 17 << true;
    QTest::newRow("vertical mark, right dot") << 204 << 124 << true;
    QTest::newRow("no vertical mark on the axis row") << 198 << 63 << false;
}

void TestBackground::dotsAtTheLandmarks() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, dot);
    QCOMPARE(picture_.pixel(x, y) == qRgb(0, 0, 0), dot);
}

QTEST_MAIN(TestBackground)
#include "tst_background.moc"
