/*
 * Checks the conversions between slider positions and the units shown to the user: phase steps to
 * radians and degrees, volume positions to decibels, and typed values back to positions. Table
 * rows supply hand-written expected values, while one loop sends each phase position from 0 to
 * 1000 through its readout and back. Typed values are truncated to a whole step before comparison,
 * so a result slightly under an integer counts as the step below.
 */
#include <QtTest>
#include <cmath>
#include <numbers>

#include "ui/ChannelUnits.h"

namespace {

// The whole slider step a typed value lands on, as the window truncates it.
int wholeStep(long double position) { return static_cast<int>(std::trunc(position)); }

}  // namespace

class TestChannelUnits : public QObject {
    Q_OBJECT
private slots:
    void phaseStepsAsAngleAndReadout_data();
    void phaseStepsAsAngleAndReadout();
    void typedDegreesGiveTheirPhaseStep_data();
    void typedDegreesGiveTheirPhaseStep();
    void everyPhaseReadoutGivesBackItsStep();
    void volumePositionsAsDecibels_data();
    void volumePositionsAsDecibels();
    void typedDecibelsGiveTheirVolumePosition_data();
    void typedDecibelsGiveTheirVolumePosition();
};

// The angles are multiples of 0.006283185, a turn cut to six decimals. Position 250 therefore
// expects 1.57079625 and not π/2: the two differ by about 5 parts in 10^8, far more than
// QCOMPARE's tolerance for doubles.
void TestChannelUnits::phaseStepsAsAngleAndReadout_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("radians");
    QTest::addColumn<double>("degrees");
    QTest::newRow("none") << 0 << 0.0 << 0.0;
    QTest::newRow("one step") << 1 << 0.006283185 << 0.36;
    QTest::newRow("quarter turn") << 250 << 1.57079625 << 90.0;
    QTest::newRow("just under a third") << 333 << 2.092300605 << 119.88;
    QTest::newRow("near the end") << 997 << 6.264335445 << 358.92;
    QTest::newRow("full turn") << 1000 << 6.283185 << 360.0;
}

// The tone takes the step's angle unrounded, the readout shows it to two decimals.
void TestChannelUnits::phaseStepsAsAngleAndReadout() {
    QFETCH(int, position);
    QFETCH(double, radians);
    QFETCH(double, degrees);
    QCOMPARE(PhaseRadians(position), radians);
    QCOMPARE(PhaseDegrees(position), degrees);
}

void TestChannelUnits::typedDegreesGiveTheirPhaseStep_data() {
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("radians");
    QTest::addColumn<int>("step");
    QTest::newRow("one step's readout") << 0.36 << 0.0062831853071795866 << 1;
    // 12.5 / 0.36 is about 34.72, which truncates to 34; rounding to nearest would give 35.
    QTest::newRow("fraction") << 12.5 << 0.21816615649929119 << 34;
    QTest::newRow("quarter turn") << 90.0 << std::numbers::pi / 2 << 250;
    QTest::newRow("almost a turn") << 359.0 << 6.2657320146596431 << 997;
    // Angles beyond one turn are neither wrapped nor clamped: 720 degrees gives step 2000.
    QTest::newRow("two turns") << 720.0 << 4 * std::numbers::pi << 2000;
}

void TestChannelUnits::typedDegreesGiveTheirPhaseStep() {
    QFETCH(double, degrees);
    QFETCH(double, radians);
    QFETCH(int, step);
    QCOMPARE(RadiansFromDegrees(degrees), radians);
    // Starts from the row's radians, not from the result above, so each conversion is checked on
    // its own.
    QCOMPARE(wholeStep(PhaseStepsFromRadians(radians)), step);
}

// A readout's angle times the steps per radian lands just above its step;
// the exact 1000 / 2π would put some of them just below.
void TestChannelUnits::everyPhaseReadoutGivesBackItsStep() {
    for (int position = 0; position <= 1000; ++position) {
        const double radians = RadiansFromDegrees(PhaseDegrees(position));
        QCOMPARE(wholeStep(PhaseStepsFromRadians(radians)), position);
    }
}

// The expected values follow 20 · log10(position), so position 1 is 0 dB and each factor of ten
// adds 20 dB.
void TestChannelUnits::volumePositionsAsDecibels_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("decibels");
    QTest::newRow("quietest") << 1 << 0.0;
    QTest::newRow("ten") << 10 << 20.0;
    QTest::newRow("start") << 63 << 35.9868109890716;
    QTest::newRow("hundred") << 100 << 40.0;
    QTest::newRow("loudest") << 126 << 42.0074109023513;
}

void TestChannelUnits::volumePositionsAsDecibels() {
    QFETCH(int, position);
    QFETCH(double, decibels);
    QCOMPARE(static_cast<double>(VolumeDecibels(position)), decibels);
}

void TestChannelUnits::typedDecibelsGiveTheirVolumePosition_data() {
    // The rows need the L suffix because Qt Test requires streamed values to have exactly the
    // column's type.
    QTest::addColumn<long double>("decibels");
    QTest::addColumn<int>("position");
    // The inverse is 10^(dB / 20): -5 dB gives about 0.56, which truncates to 0.
    QTest::newRow("below the range") << -5.0L << 0;
    QTest::newRow("zero") << 0.0L << 1;
    QTest::newRow("20 dB") << 20.0L << 10;
    QTest::newRow("start's readout rounded") << 36.0L << 63;
    // This decimal lies a hair below the true level of 63, so truncation yields 62, whereas 36.0
    // gives about 63.1 and stays at 63.
    QTest::newRow("start's readout steps down") << 35.9868109890716L << 62;
    QTest::newRow("40 dB") << 40.0L << 100;
    QTest::newRow("loudest's readout") << 42.0074109023513L << 126;
}

void TestChannelUnits::typedDecibelsGiveTheirVolumePosition() {
    QFETCH(long double, decibels);
    QFETCH(int, position);
    QCOMPARE(wholeStep(VolumePositionFromDecibels(decibels)), position);
}

QTEST_MAIN(TestChannelUnits)
#include "tst_channelunits.moc"
