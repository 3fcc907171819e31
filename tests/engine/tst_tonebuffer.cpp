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

}  // namespace

// Every byte of the buffer, the other channel included, over many settings.
void TestToneBuffer::matchesStraightforwardFill() {
    std::mt19937_64 random(20260615);
    std::vector<std::uint8_t> expected(ToneBufferSize);
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int kind = 0; kind < 300; ++kind) {
        const ToneSettings settings = randomSettings(random, kind);
        for (std::size_t i = 0; i < ToneBufferSize; ++i) {
            expected[i] = static_cast<std::uint8_t>(anyByte(random));
            WriteToneByte(ToneBuffer, i, expected[i]);
        }

        FillChannel(settings.frequency, settings.amplitude, settings.phase, settings.offset);
        reference::fillChannel(expected.data(), settings.frequency, settings.amplitude,
                               settings.phase, settings.offset);

        for (std::size_t i = 0; i < ToneBufferSize; ++i) {
            if (ReadToneByte(ToneBuffer, i) != expected[i])
                QFAIL(describe(settings) + ": byte " + QByteArray::number(qulonglong(i)) + " is " +
                      QByteArray::number(ReadToneByte(ToneBuffer, i)) + ", not " +
                      QByteArray::number(expected[i]));
        }
    }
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
