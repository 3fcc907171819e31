#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "engine/ToneBuffer.h"
#include "support/ReferenceFill.h"

using ByteChecks = QList<QPair<int, int>>;  // buffer index, expected byte

class TestToneBuffer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fillsKnownBytes_data();
    void fillsKnownBytes();
    void touchesNoMemoryWithoutBuffer();
    void fillsWhileAnotherThreadReads();
    void matchesStraightforwardFill();
    void matchesStraightforwardFillNearTruncationSteps_data();
    void matchesStraightforwardFillNearTruncationSteps();
    void givesCentreLevelWhereAngleIsNotFinite_data();
    void givesCentreLevelWhereAngleIsNotFinite();
};

namespace {

// A byte that no fill with amplitude 1..126 writes, to see untouched bytes.
constexpr std::uint8_t guardByte = 0;

void fillBuffer(std::uint8_t* buffer, std::uint8_t byte) {
    for (std::size_t i = 0; i < ToneBufferSize; ++i) WriteToneByte(buffer, i, byte);
}

}  // namespace

void TestToneBuffer::init() { QVERIFY(AllocateToneBuffer()); }

void TestToneBuffer::cleanup() { ReleaseToneBuffer(); }

void TestToneBuffer::fillsKnownBytes_data() {
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("amplitude");
    QTest::addColumn<double>("phase");
    QTest::addColumn<int>("offset");
    QTest::addColumn<ByteChecks>("bytes");

    QTest::newRow("1000 Hz left, first bytes")
        << 1000.0 << 63 << 0.0 << 0
        << ByteChecks{{0, 190}, {2, 189}, {4, 187}, {6, 184}, {8, 180}, {10, 174}};
    QTest::newRow("1000 Hz right is one step ahead")
        << 1000.0 << 63 << 0.0 << 1
        << ByteChecks{{1, 189}, {3, 188}, {5, 186}, {7, 182}, {9, 177}, {11, 171}};
    QTest::newRow("1000 Hz left, last bytes")
        << 1000.0 << 63 << 0.0 << 0 << ByteChecks{{88194, 184}, {88196, 187}, {88198, 189}};
    QTest::newRow("1000 Hz right, last byte of the buffer")
        << 1000.0 << 63 << 0.0 << 1 << ByteChecks{{88199, 189}};
    QTest::newRow("full amplitude left") << 1000.0 << 126 << 0.0 << 0 << ByteChecks{{0, 253}};
    QTest::newRow("full amplitude right") << 1000.0 << 126 << 0.0 << 1 << ByteChecks{{1, 252}};
    // 126.9995 and 252.99999998 truncate to 126 and 252.
    QTest::newRow("11025 Hz truncates")
        << 11025.0 << 126 << 0.0 << 0 << ByteChecks{{0, 253}, {2, 126},  {4, 1},  {6, 127},
                                                    {8, 252}, {10, 126}, {12, 1}, {14, 127}};
    QTest::newRow("1 Hz at phase pi, left")
        << 1.0 << 126 << std::numbers::pi << 0 << ByteChecks{{0, 1}, {2, 1}, {4, 1}};
    QTest::newRow("1 Hz at phase pi, right")
        << 1.0 << 126 << std::numbers::pi << 1 << ByteChecks{{1, 1}, {3, 1}, {5, 1}};
    QTest::newRow("0 Hz is a constant level")
        << 0.0 << 126 << 0.0 << 0 << ByteChecks{{0, 253}, {44100, 253}, {88198, 253}};
}

// Also checks that the other channel keeps its bytes.
void TestToneBuffer::fillsKnownBytes() {
    QFETCH(double, frequency);
    QFETCH(int, amplitude);
    QFETCH(double, phase);
    QFETCH(int, offset);
    QFETCH(ByteChecks, bytes);
    fillBuffer(ToneBuffer, guardByte);

    FillChannel(frequency, static_cast<std::int8_t>(amplitude), phase,
                static_cast<std::uint8_t>(offset));

    for (const auto& [index, expected] : bytes)
        QCOMPARE(int(ReadToneByte(ToneBuffer, index)), expected);
    for (std::size_t i = 1 - offset; i < ToneBufferSize; i += 2)
        QCOMPARE(ReadToneByte(ToneBuffer, i), guardByte);
}

// The memory of an abandoned buffer is still there to look at.
void TestToneBuffer::touchesNoMemoryWithoutBuffer() {
    std::uint8_t* abandoned = ToneBuffer;
    fillBuffer(abandoned, guardByte);
    AbandonToneBuffer();

    FillChannel(1000, 63, 0, 0);
    FillChannel(1000, 63, 0, 1);

    QVERIFY(ToneBuffer == nullptr);
    for (std::size_t i = 0; i < ToneBufferSize; ++i)
        QCOMPARE(ReadToneByte(abandoned, i), guardByte);
    ToneBuffer = abandoned;  // for cleanup() to release it
}

// The sound device reads the buffer on its own thread while a slider rewrites
// it; ThreadSanitizer reports this test if a byte access is not atomic.
void TestToneBuffer::fillsWhileAnotherThreadReads() {
    fillBuffer(ToneBuffer, guardByte);
    std::atomic<bool> filling = true;
    std::thread device([&filling, buffer = ToneBuffer] {
        while (filling.load())
            for (std::size_t i = 0; i < ToneBufferSize; ++i) ReadToneByte(buffer, i);
    });

    for (int frequency = 100; frequency <= 500; frequency += 100)
        FillChannel(frequency, 63, 0, static_cast<std::uint8_t>(frequency / 100 % 2));
    filling = false;
    device.join();

    QCOMPARE(int(ReadToneByte(ToneBuffer, 0)), 190);
    QCOMPARE(int(ReadToneByte(ToneBuffer, 1)), 189);
}

namespace {

struct ToneSettings {
    double frequency;
    std::int8_t amplitude;
    double phase;
    std::uint8_t offset;
};

// Settings as the window produces them: slider positions, typed values, and
// the frequencies where many samples meet special angles.
ToneSettings randomSettings(std::mt19937_64& random, int kind) {
    std::uniform_int_distribution<int> sliderFrequency(1, 20000);
    std::uniform_int_distribution<int> sliderPhase(0, 1000);
    std::uniform_int_distribution<int> anyAmplitude(-128, 127);
    std::uniform_int_distribution<int> multipleOf11025(1, 8);
    std::uniform_real_distribution<double> typedFrequency(0, 25000);
    std::uniform_real_distribution<double> hugeFrequency(22050, 1e9);
    std::uniform_real_distribution<double> typedPhase(-20, 20);
    std::uniform_int_distribution<int> offset(0, 1);

    ToneSettings settings{};
    switch (kind % 5) {
        case 0:
            settings.frequency = sliderFrequency(random);
            break;
        case 1:
            settings.frequency = typedFrequency(random);
            break;
        case 2:
            settings.frequency = 0;
            break;
        case 3:
            settings.frequency = 11025.0 * multipleOf11025(random);
            break;
        default:
            settings.frequency = hugeFrequency(random);
            break;
    }
    settings.amplitude = static_cast<std::int8_t>(anyAmplitude(random));
    settings.phase = kind % 2 == 0 ? sliderPhase(random) * 0.006283185 : typedPhase(random);
    if (kind % 7 == 0) settings.phase = 0;  // a sample exactly on 127 + amplitude
    settings.offset = static_cast<std::uint8_t>(offset(random));
    return settings;
}

QByteArray describe(const ToneSettings& settings) {
    return QByteArray("frequency ") + QByteArray::number(settings.frequency, 'g', 17) +
           ", amplitude " + QByteArray::number(settings.amplitude) + ", phase " +
           QByteArray::number(settings.phase, 'g', 17) + ", offset " +
           QByteArray::number(settings.offset);
}

// Fills ToneBuffer, first set to random bytes, with FillChannel and a copy of
// it with the reference fill; the first byte where they differ, if any, as a
// failure message. Comparing the whole buffer also checks the other channel.
QByteArray differenceFromStraightforwardFill(const ToneSettings& settings,
                                             std::mt19937_64& random) {
    std::vector<std::uint8_t> expected(ToneBufferSize);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (std::size_t i = 0; i < ToneBufferSize; ++i) {
        expected[i] = static_cast<std::uint8_t>(anyByte(random));
        WriteToneByte(ToneBuffer, i, expected[i]);
    }

    FillChannel(settings.frequency, settings.amplitude, settings.phase, settings.offset);
    reference::fillChannel(expected.data(), settings.frequency, settings.amplitude, settings.phase,
                           settings.offset);

    for (std::size_t i = 0; i < ToneBufferSize; ++i) {
        if (ReadToneByte(ToneBuffer, i) != expected[i])
            return describe(settings) + ": byte " + QByteArray::number(qulonglong(i)) + " is " +
                   QByteArray::number(ReadToneByte(ToneBuffer, i)) + ", not " +
                   QByteArray::number(expected[i]);
    }
    return {};
}

}  // namespace

// Every byte of the buffer, the other channel included, over many settings.
void TestToneBuffer::matchesStraightforwardFill() {
    std::mt19937_64 random(20260615);
    for (int kind = 0; kind < 300; ++kind) {
        const QByteArray difference =
            differenceFromStraightforwardFill(randomSettings(random, kind), random);
        if (!difference.isEmpty()) QFAIL(difference);
    }
}

namespace {

// Random settings almost never give a sample whose exact value lies within
// 1e-12 of a truncation step, yet only there do the fast value's margin and
// the exact path's precision decide a byte. The settings below are made to
// give such samples.
//
// At 0 Hz every sample has the angle `phase`, so one phase near
// acos((level - 127) / amplitude) puts all 44100 samples next to `level`.
// The phase is searched for here rather than written down, so that the rows
// say what they are: among the doubles around that arc cosine, the one whose
// extended-precision value lies closest to the level on the wanted side.
// One step of the phase moves the value by about amplitude * sin(phase) *
// 2^-52 * phase, some 1e-14 away from the peaks; near a peak, where the value
// hardly moves with the phase, `distance` says how far from the level to
// aim. The search costs a few dozen cosines.
enum class Side { below = -1, above = 1 };

struct PhaseNearLevel {
    double phase = std::numeric_limits<double>::quiet_NaN();
    long double distance = 1e-12L;  // how far the value lies from the level; found if below 1e-12
    bool found() const { return !std::isnan(phase); }
};

PhaseNearLevel phaseNearLevel(int amplitude, int level, Side side, long double distance = 0) {
    constexpr int searchedNeighbours = 16;  // doubles each way from the rounded arc cosine
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const int sign = static_cast<int>(side);
    double phase = static_cast<double>(
        acosl((level - 127 + sign * distance) / static_cast<long double>(amplitude)));
    for (int n = 0; n < searchedNeighbours; ++n) phase = std::nextafter(phase, -infinity);
    PhaseNearLevel best;
    for (int n = 0; n <= 2 * searchedNeighbours; ++n, phase = std::nextafter(phase, infinity)) {
        const long double offset =
            sign * (reference::valueOf(phase, static_cast<std::int8_t>(amplitude)) - level);
        if (offset > 0 && offset < best.distance) best = {phase, offset};
    }
    return best;
}

// The closest approach to any level from one side, over all levels an
// amplitude reaches: found in a few hundred candidates, it lies 1e-16 or less
// from its level, closer than a double there can tell apart from it.
PhaseNearLevel phaseNearestAnyLevel(int amplitude, Side side) {
    PhaseNearLevel best;
    for (int level = 127 - std::abs(amplitude) + 1; level < 127 + std::abs(amplitude); ++level) {
        const PhaseNearLevel candidate = phaseNearLevel(amplitude, level, side);
        if (candidate.found() && candidate.distance < best.distance) best = candidate;
    }
    return best;
}

// A frequency near `frequency` whose step, computed in double arithmetic
// (frequency * 3.1416 / 44100.0, two roundings), differs from the reference
// step (one rounding), so that a fill that computed its step so would drift
// from the reference over the buffer.
double frequencyWithDoubleStepOff(double frequency) {
    while (frequency * 3.1416 / 44100.0 == reference::stepOf(frequency))
        frequency = std::nextafter(frequency, std::numeric_limits<double>::infinity());
    return frequency;
}

}  // namespace

void TestToneBuffer::matchesStraightforwardFillNearTruncationSteps_data() {
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("amplitude");
    QTest::addColumn<double>("phase");
    QTest::addColumn<int>("offset");

    struct ConstantLevel {
        const char* name;
        int amplitude;
        int level;
        Side side;
        long double distance;
    };
    // Next to a peak, 127 +- amplitude, the value 1e-15 from the level is
    // within half a double's step of it: rounding the cosine, the product or
    // the sum to double there gives the level itself, and so does the fast
    // value, which only the margin keeps from deciding the byte.
    //
    // Levels 128, 126 and their neighbours are met where the cosine is near
    // 0, the angle about pi/2 from the nearest multiple of pi, where a fast
    // cosine is least accurate (that of FillChannel, a Taylor sum, by some
    // 6e-9, which moves the value by 8e-7, away from 127). Just below a level
    // above 127 and just above one below 127, the fast value then lies 8e-7
    // across the level: a margin of 1e-7 does not reach back over it, nor
    // does a margin taken on the other side only.
    const ConstantLevel constantLevels[] = {
        {"0 Hz, 1e-15 below the peak 254", 127, 254, Side::below, 1e-15L},
        {"0 Hz, 1e-15 below the peak 255 at phase pi", -128, 255, Side::below, 1e-15L},
        {"0 Hz, 1e-15 above the peak -1, which truncates to 0", -128, -1, Side::above, 1e-15L},
        {"0 Hz, 1e-15 below the peak 227", 100, 227, Side::below, 1e-15L},
        {"0 Hz, just below 128 near a zero of the cosine", 127, 128, Side::below, 0},
        {"0 Hz, just above 126 near a zero of the cosine", 127, 126, Side::above, 0},
        {"0 Hz, just below 128 near a zero of the cosine, amplitude -128", -128, 128, Side::below,
         0},
        {"0 Hz, just above 126 near a zero of the cosine, amplitude -128", -128, 126, Side::above,
         0},
        {"0 Hz, just below 129 near a zero of the cosine", 127, 129, Side::below, 0},
        {"0 Hz, just above 125 near a zero of the cosine", 127, 125, Side::above, 0},
    };
    int offset = 0;
    for (const ConstantLevel& row : constantLevels) {
        const PhaseNearLevel found =
            phaseNearLevel(row.amplitude, row.level, row.side, row.distance);
        QTest::newRow(row.name) << 0.0 << row.amplitude << found.phase << offset;
        offset = 1 - offset;
    }

    for (int amplitude : {127, -128, 90, -37, 1}) {
        for (Side side : {Side::below, Side::above}) {
            const PhaseNearLevel found = phaseNearestAnyLevel(amplitude, side);
            QTest::addRow("0 Hz, amplitude %d, closest %s any level", amplitude,
                          side == Side::below ? "below" : "above")
                << 0.0 << amplitude << found.phase << offset;
            offset = 1 - offset;
        }
    }

    // A typed 1.6e11 Hz, a step of 1.1e7, takes the angles up to 1e12:
    // beyond some 2e8 a cosine that reduces its angle by multiples of pi in
    // double arithmetic is no longer accurate, and a step or an angle in
    // double arithmetic differs from the reference by many ulps of the angle
    // at the end of the buffer. The angles of the first row start beyond that
    // range and end within it (at its last byte, 88199, of channel 1), those
    // of the second start within it and end beyond it, so that a fill that
    // looks at the range of one end only takes the inaccurate cosine.
    const double frequency = frequencyWithDoubleStepOff(1.6e11);
    const double lastAngleOffset = static_cast<double>(
        (ToneBufferSize - 1) * static_cast<long double>(reference::stepOf(frequency)));
    QTest::newRow("1.6e11 Hz, angles from -1e12 to 1e7")
        << frequency << 113 << 1e7 - lastAngleOffset << 1;
    QTest::newRow("1.6e11 Hz, angles from 0 to 1e12") << frequency << -90 << 0.0 << 0;
}

// Every byte of the buffer, as in matchesStraightforwardFill, at crafted settings.
void TestToneBuffer::matchesStraightforwardFillNearTruncationSteps() {
    QFETCH(double, frequency);
    QFETCH(int, amplitude);
    QFETCH(double, phase);
    QFETCH(int, offset);
    // A failed search leaves the phase NaN (a data function cannot fail on its own).
    QVERIFY2(!std::isnan(phase), "no phase found near the level");
    std::mt19937_64 random(20260616);

    const QByteArray difference = differenceFromStraightforwardFill(
        {frequency, static_cast<std::int8_t>(amplitude), phase, static_cast<std::uint8_t>(offset)},
        random);
    if (!difference.isEmpty()) QFAIL(difference);
}

void TestToneBuffer::givesCentreLevelWhereAngleIsNotFinite_data() {
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("phase");

    constexpr double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("1e300 Hz, all angles finite") << 1e300 << 0.0;
    QTest::newRow("1.7e308 Hz, angles overflow") << 1.7e308 << 0.0;
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << 1.0;
    QTest::newRow("infinite frequency") << infinity << 0.0;
    QTest::newRow("infinite phase") << 1000.0 << infinity;
    QTest::newRow("NaN phase") << 1000.0 << std::numeric_limits<double>::quiet_NaN();
}

// Finite angles, however large, still give the exact byte.
void TestToneBuffer::givesCentreLevelWhereAngleIsNotFinite() {
    QFETCH(double, frequency);
    QFETCH(double, phase);
    constexpr std::int8_t amplitude = 100;

    for (std::uint8_t offset : {0, 1}) {
        FillChannel(frequency, amplitude, phase, offset);
        for (std::size_t i = offset; i < ToneBufferSize; i += 2) {
            const double angle = reference::angleOf(i, frequency, phase);
            const int expected = std::isfinite(angle) ? reference::byteOf(angle, amplitude) : 127;
            QCOMPARE(int(ReadToneByte(ToneBuffer, i)), expected);
        }
    }
}

QTEST_GUILESS_MAIN(TestToneBuffer)
#include "tst_tonebuffer.moc"
