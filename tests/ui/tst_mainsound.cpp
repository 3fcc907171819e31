#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "engine/ToneBuffer.h"
#include "support/ChannelTone.h"
#include "support/FailingWaveOut.h"
#include "support/MonitorRecorder.h"
#include "support/RecordedLoop.h"
#include "support/ServingBackend.h"
#include "support/WindowDriver.h"
#include "ui/Main.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/TrackBar.h"

// The window on the private sound server: what the user hears, recorded from
// the server's null sink, and what the user is told when the device fails.

Q_DECLARE_METATYPE(WaveOutCall)

using namespace std::chrono_literals;

namespace {

// How long a played byte may take to reach the recorder.
constexpr auto monitorDelay = 300ms;

// Whether the recording, from the given index on, plays the loop from some frame of it.
bool playsLoopAt(const Bytes& recording, std::size_t from, const Bytes& loop) {
    return findAlignment(recording, from, loop, loop.size() - frameSize).has_value();
}

}  // namespace

class TestMainSound : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void soundsOnlyWhileTheCaptionReadsStop_data();
    void soundsOnlyWhileTheCaptionReadsStop();
    void failedStartOrStopKeepsTheCaption_data();
    void failedStartOrStopKeepsTheCaption();
    void typedFrequencySoundsAtItsExactValue();

private:
    std::optional<WindowDriver<FailingWaveOut>> driver_;
};

void TestMainSound::init() {
    driver_.emplace().openWindow();
    QCOMPARE(backendName(ServingBackend(driver_->backend().lastOpenedDevice())),
             expectedBackendName());
    QVERIFY2(driver_->messages().empty(), qPrintable(driver_->firstText()));
}

// The window closes on a device that fails nothing.
void TestMainSound::cleanup() {
    driver_->backend().failNothing();
    driver_.reset();
}

void TestMainSound::soundsOnlyWhileTheCaptionReadsStop_data() {
    QTest::addColumn<bool>("endByClosing");
    QTest::newRow("stopped with the button") << false;
    QTest::newRow("window closed while playing") << true;
}

void TestMainSound::soundsOnlyWhileTheCaptionReadsStop() {
    QFETCH(bool, endByClosing);
    QPushButton& startButton = *driver_->window().ui.StartButton;
    // Two different tones, so that a recording that only looks like the loop fails.
    driver_->channel(Channel::Left).frequency.slider.setPosition(441);
    driver_->channel(Channel::Right).frequency.slider.setPosition(997);
    const Bytes loop = loopContent();
    MonitorRecorder recorder;
    std::string error;
    QVERIFY2(recorder.start(error), error.c_str());

    std::this_thread::sleep_for(400ms);
    const auto started = MonitorRecorder::Clock::now();
    startButton.click();
    QCOMPARE(startButton.text(), "Stop");
    std::this_thread::sleep_for(700ms);
    const auto stopped = MonitorRecorder::Clock::now();
    if (endByClosing) {
        driver_->closeWindow();
    } else {
        startButton.click();
        QCOMPARE(startButton.text(), "Start");
    }
    std::this_thread::sleep_for(800ms);
    const Bytes recording = recorder.stop();

    std::size_t soundFrames = 0;
    std::optional<std::size_t> firstSound;
    for (std::size_t i = 0; i + 1 < recording.size(); i += frameSize) {
        if (isSilentFrame(recording, i)) continue;
        ++soundFrames;
        if (!firstSound) firstSound = i;
        const auto arrival = recorder.arrivalOf(i);
        QVERIFY2(arrival > started, "sound before the start");
        QVERIFY2(arrival < stopped + monitorDelay, "sound after the stop");
    }
    QVERIFY2(firstSound, "no sound at all");
    // At least half of the time between the two clicks.
    QVERIFY(soundFrames > 44100 * 35 / 100);
    QVERIFY(playsLoopAt(recording, *firstSound + 4096, loop));
    QVERIFY2(driver_->messages().empty(), qPrintable(driver_->firstText()));
}

void TestMainSound::failedStartOrStopKeepsTheCaption_data() {
    QTest::addColumn<bool>("playingFirst");
    QTest::addColumn<WaveOutCall>("failingCall");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::newRow("start, reset fails") << false << WaveOutCall::Reset << "Can't reset device."
                                        << "Start";
    QTest::newRow("start, write fails")
        << false << WaveOutCall::Write << "Can't write  data to device."
        << "Start";
    QTest::newRow("stop, reset fails") << true << WaveOutCall::Reset << "Can't stop device."
                                       << "Stop";
}

// The caption is the only record of playing: a failed click leaves it, and
// the next click tries the same again.
void TestMainSound::failedStartOrStopKeepsTheCaption() {
    QFETCH(bool, playingFirst);
    QFETCH(WaveOutCall, failingCall);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QPushButton& startButton = *driver_->window().ui.StartButton;
    if (playingFirst) startButton.click();

    driver_->backend().failCall(failingCall, MMSYSERR_ERROR);
    startButton.click();
    QCOMPARE(driver_->texts(), QStringList{message});
    QCOMPARE(startButton.text(), caption);

    driver_->backend().failNothing();
    startButton.click();
    QCOMPARE(startButton.text(), caption == "Start" ? "Stop" : "Start");
    QCOMPARE(driver_->messages().size(), 1u);
}

// A typed frequency that is no slider step is what the user hears, not the
// step the slider moved to.
void TestMainSound::typedFrequencySoundsAtItsExactValue() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const ChannelControls left = driver_->channel(Channel::Left);
    driver_->window().ui.StartButton->click();
    left.frequency.edit.setText(QStringLiteral("440.5"));
    QTest::keyClick(&left.frequency.edit, Qt::Key_Return);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(left.frequency.slider.position(), 440);
    QVERIFY(ChannelHolds(440.5, 63, 0, 0));
    const Bytes loop = loopContent();

    MonitorRecorder recorder;
    std::string error;
    QVERIFY2(recorder.start(error), error.c_str());
    std::this_thread::sleep_for(500ms);
    const Bytes recording = recorder.stop();
    driver_->window().ui.StartButton->click();

    QVERIFY(recording.size() > 3 * matchWindow);
    QVERIFY(playsLoopAt(recording, recording.size() / 2 & ~std::size_t{1}, loop));
    QVERIFY2(driver_->messages().empty(), qPrintable(driver_->firstText()));
}

QTEST_MAIN(TestMainSound)
#include "tst_mainsound.moc"
