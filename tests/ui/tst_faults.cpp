#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/ToneBuffer.h"
#include "engine/WaveOutChoice.h"
#include "engine/pulse/PulseWaveOut.h"
#include "support/FailingWaveOut.h"
#include "support/LoopFollowing.h"
#include "support/MonitorRecorder.h"
#include "support/PulseServers.h"
#include "support/RecordedLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/ServingBackend.h"
#include "support/StopOnFailure.h"
#include "support/WindowDriver.h"
#include "ui/Main.h"
#include "ui/widgets/TrackBar.h"

// The window on a real sound server that stops answering, that dies and comes
// back, or that plays on while the user moves a slider ten thousand times.

using namespace std::chrono_literals;
using Driver = WindowDriver<FailingWaveOut>;

namespace {

// Each wait on the server gives up after 500 ms; a click may take that and
// a little more, also in a slow sanitizer build, but no longer.
constexpr qint64 clickBoundMs = 1500;
// A server that is back is found again and played to within this.
constexpr qint64 comebackBoundMs = 2000;
// Once the stream plays again, a whole loop of the tone is heard within this.
constexpr qint64 comebackHeardMs = 2500;
// The longest the event loop may go without turning during a slider storm.
constexpr qint64 answerBoundMs = 200;
// ThreadSanitizer makes every byte access of the fill and of the stream's copy
// many times slower, and it stalls a thread for up to half a second over a
// report it then suppresses as libpulse's own; its timing says nothing about
// the program, so only the other builds hold a storm to no underrun.
#if defined(__SANITIZE_THREAD__)
constexpr bool timingHolds = false;
#else
constexpr bool timingHolds = true;
#endif
// Bytes played up to this long before the recording began may still reach it.
constexpr std::size_t staleBytes = 88200 * 3 / 10;

qint64 msTakenBy(const std::function<void()>& action) {
    QElapsedTimer timer;
    timer.start();
    action();
    return timer.elapsed();
}

// The longest time between two turns of the event loop while it lives: a
// timer without interval fires on every turn.
class EventLoopGaps {
public:
    EventLoopGaps() {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, sinceLastTurn_.restart()); });
        timer_.start(0);
        sinceLastTurn_.start();
    }
    qint64 longestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer sinceLastTurn_;
    qint64 longest_ = 0;
};

// Whether the recording may fall silent for a moment where the stream ran dry.
enum class Dropouts { Allowed, Refused };

// Records the sink for a while and checks that, past the bytes it may have
// played before, it plays the loop as ToneBuffer holds it now, byte for byte.
void verifyPlaysTheLoop(std::chrono::milliseconds duration, Dropouts dropouts) {
    const Bytes loop = loopContent();
    QVERIFY(!hasSilentFrame(loop));
    MonitorRecorder recorder;
    std::string error;
    QVERIFY2(recorder.start(error), error.c_str());
    std::this_thread::sleep_for(duration);
    const Bytes recording = recorder.stop();

    const auto played = alignThenFollow(
        recording, {staleBytes, loop.size() - frameSize, "the recording does not play the loop"},
        loop, loop, Until::RecordingEnds);
    if (!played) return;
    QVERIFY(recording.size() - played->start.recordingIndex > ToneBufferSize);
    if (dropouts == Dropouts::Allowed) return;
    // The loop has no silent frame, so one in the recording is the stream
    // running dry, whether the server reported it or not.
    for (std::size_t i = played->start.recordingIndex; i + 1 < recording.size(); i += frameSize) {
        QVERIFY2(!isSilentFrame(recording, i), qPrintable(QString("silence at byte %1").arg(i)));
    }
}

// How long until the device's stream answers a question to the server (or
// no longer does), asked again until then or comebackBoundMs ran out.
qint64 msUntilStreamAnswers(HWAVEOUT device, bool answers) {
    QElapsedTimer asking;
    asking.start();
    while ((QueryStreamAnswers(device) == MMSYSERR_NOERROR) != answers &&
           asking.elapsed() < comebackBoundMs) {
        QTest::qWait(20);
    }
    return asking.elapsed();
}

// Whether the recording joins the loop and then goes on for a whole loop.
bool playsAWholeLoop(const Bytes& recording, const Bytes& loop) {
    const auto start = findAlignment(recording, 0, loop, loop.size() - frameSize);
    return start && recording.size() - start->recordingIndex >= loop.size();
}

// Opens the window's device on another server than the suite's: the
// backends read PULSE_SERVER and PIPEWIRE_REMOTE when they connect.
void openWindowOnServer(Driver& driver, const ThrowawayServer& server) {
    const ClientsAddressed addressed(server.address(), server.pipeWireSocket());
    driver.openWindow();
}

// The device of the window's last open, as the backend that the suite's kind
// of server calls for serves it.
void verifyServedAsExpected(const Driver& driver) {
    QCOMPARE(backendName(ServingBackend(driver.backend().lastOpenedDevice())),
             expectedBackendName());
}

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void frozenServerFailsInTimeAndTheProgramGoesOn();
    void failedStopLeavesTheToneAsTheWindowSays();
    void serverLossIsBorneAndTheWindowCloses_data();
    void serverLossIsBorneAndTheWindowCloses();
    void toneComesBackWhenTheServerReturns();
    void sliderStormPlaysTheFinalToneExactly();

private:
    QPushButton& startButton() { return *driver_->window().ui.StartButton; }

    std::optional<Driver> driver_;
};

void TestFaults::init() { driver_.emplace(); }

void TestFaults::cleanup() { driver_.reset(); }

// Stop and close fail with their messages after a bounded wait each; once the
// server runs again the old device closes, and a new one opens and plays.
void TestFaults::frozenServerFailsInTimeAndTheProgramGoesOn() {
    driver_->openWindow();
    RETURN_IF_FAILED(verifyServedAsExpected(*driver_));
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    const HWAVEOUT frozenDevice = driver_->backend().lastOpenedDevice();
    {
        FrozenServer server;
        QVERIFY2(server.frozen(),
                 "the private server's process id is unknown, or the server did not stop");
        const qint64 stopMs = msTakenBy([&] { startButton().click(); });
        QCOMPARE(driver_->texts(), QStringList{"Can't stop device."});
        QCOMPARE(startButton().text(), "Stop");
        const qint64 closeMs = msTakenBy([&] { driver_->window().close(); });
        QCOMPARE(driver_->texts(), (QStringList{"Can't stop device.", "Can't close device."}));
        qInfo("while the server is frozen: stop %lld ms, close %lld ms", stopMs, closeMs);
        QVERIFY(stopMs < clickBoundMs);
        QVERIFY(closeMs < clickBoundMs);
        QCOMPARE(ToneBuffer, nullptr);
        driver_->forgetWindow();
    }

    // The failed stop left the old device playing; it stops and closes now.
    QCOMPARE(SystemWaveOutBackend().reset(frozenDevice), MMSYSERR_NOERROR);
    QCOMPARE(SystemWaveOutBackend().close(frozenDevice), MMSYSERR_NOERROR);
    driver_->openWindow();
    QCOMPARE(driver_->messages().size(), 2u);
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    RETURN_IF_FAILED(verifyPlaysTheLoop(1500ms, Dropouts::Allowed));
    QCOMPARE(driver_->messages().size(), 2u);
}

// A Stop that a frozen server does not answer fails, and the window still
// says Stop: once the server runs again, the tone plays on in the same
// window, as the window says, and the next Stop stops it.
void TestFaults::failedStopLeavesTheToneAsTheWindowSays() {
    driver_->openWindow();
    RETURN_IF_FAILED(verifyServedAsExpected(*driver_));
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    {
        FrozenServer server;
        QVERIFY2(server.frozen(),
                 "the private server's process id is unknown, or the server did not stop");
        startButton().click();
        QCOMPARE(driver_->texts(), QStringList{"Can't stop device."});
        QCOMPARE(startButton().text(), "Stop");
    }
    RETURN_IF_FAILED(verifyPlaysTheLoop(1500ms, Dropouts::Allowed));
    startButton().click();
    QCOMPARE(startButton().text(), "Start");
    QCOMPARE(driver_->texts(), QStringList{"Can't stop device."});
}

void TestFaults::serverLossIsBorneAndTheWindowCloses_data() {
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QStringList>("messages");
    // Stop leaves nothing playing, as asked; Start cannot play without a server.
    QTest::newRow("gone while playing, then Stop") << true << QStringList{};
    QTest::newRow("gone while stopped, then Start")
        << false << QStringList{"Can't write  data to device."};
}

// Nothing that the window does after the loss touches freed memory, and the
// device closes normally although no server answers.
void TestFaults::serverLossIsBorneAndTheWindowCloses() {
    QFETCH(bool, playing);
    QFETCH(QStringList, messages);
    ThrowawayServer server;
    QVERIFY2(server.answers(), "a throwaway sound server did not start");
    openWindowOnServer(*driver_, server);
    QVERIFY2(driver_->messages().empty(), qPrintable(driver_->firstText()));
    RETURN_IF_FAILED(verifyServedAsExpected(*driver_));
    startButton().click();
    if (!playing) startButton().click();
    QTest::qWait(200);

    server.kill();
    const qint64 clickMs = msTakenBy([&] { startButton().click(); });
    QCOMPARE(driver_->texts(), messages);
    QCOMPARE(startButton().text(), "Start");
    QVERIFY(clickMs < clickBoundMs);
    driver_->channel(Channel::Left).frequency.slider.setPosition(2000);
    QTest::qWait(100);

    driver_->window().close();
    QCOMPARE(driver_->texts(), messages);
    QCOMPARE(ToneBuffer, nullptr);
    driver_->forgetWindow();
}

// The user changes the tone while the server is away; once a server answers
// on the same socket again the changed tone plays, byte for byte, with no
// click of the user's and no message.
void TestFaults::toneComesBackWhenTheServerReturns() {
    ThrowawayServer server;
    QVERIFY2(server.answers(), "a throwaway sound server did not start");
    openWindowOnServer(*driver_, server);
    RETURN_IF_FAILED(verifyServedAsExpected(*driver_));
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    QTest::qWait(300);

    server.kill();
    const HWAVEOUT device = driver_->backend().lastOpenedDevice();
    QVERIFY2(msUntilStreamAnswers(device, false) < comebackBoundMs,
             "the program did not notice that the server went");
    // At 997 Hz against 661 Hz the loop has no silent frame and matches a
    // recording at one place only.
    driver_->channel(Channel::Left).frequency.slider.setPosition(997);
    driver_->channel(Channel::Right).frequency.slider.setPosition(661);
    const Bytes loop = loopContent();
    QVERIFY(!hasSilentFrame(loop));
    QVERIFY(server.restart());
    // The stream answers again once it plays; it may take the layer's look
    // for the server and the stream's making anew, but no longer.
    const qint64 sinceReturnMs = msUntilStreamAnswers(device, true);
    qInfo("the stream played again %lld ms after the server was back", sinceReturnMs);
    QVERIFY2(sinceReturnMs < comebackBoundMs, "the stream did not come back in time");
    MonitorRecorder recorder;
    std::string error;
    {
        // The recorder finds the server through PULSE_SERVER when it connects.
        const ScopedEnvironment recorded("PULSE_SERVER", server.address());
        QVERIFY2(recorder.start(error), error.c_str());
    }
    // Heard once it has played the whole changed loop; the recording goes on
    // until then, within the bound.
    QDeadlineTimer bound(comebackHeardMs);
    while (!playsAWholeLoop(recorder.soFar(), loop) && !bound.hasExpired()) QTest::qWait(50);
    const Bytes recorded = recorder.stop();
    qInfo("recorded %lld ms", comebackHeardMs - bound.remainingTime());

    const auto played =
        alignThenFollow(recorded, {0, loop.size() - frameSize, "the tone did not come back"}, loop,
                        loop, Until::RecordingEnds);
    if (!played) return;
    QVERIFY2(driver_->messages().empty(), qPrintable(driver_->firstText()));
    QCOMPARE(startButton().text(), "Stop");

    startButton().click();
    driver_->window().close();
    QVERIFY2(driver_->messages().empty(), qPrintable(driver_->firstText()));
}

// Every change moves a frequency or a volume slider with both locks on, so
// that it fills both channels and draws twice.
void TestFaults::sliderStormPlaysTheFinalToneExactly() {
    TMForm& window = driver_->openWindow();
    window.ui.FrequencyCheckBox->setChecked(true);
    window.ui.VolumeCheckBox->setChecked(true);
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    QTest::qWait(300);
    RETURN_IF_FAILED(verifyServedAsExpected(*driver_));
    const HWAVEOUT device = driver_->backend().lastOpenedDevice();
    // Only PulseAudio counts the times it found the stream empty; on
    // PipeWire the recording alone shows a period gone unfilled.
    const bool countsUnderflows = ServingBackend(device) == SoundBackend::PulseAudio;
    std::uint64_t underflowsBefore = 0;
    if (countsUnderflows)
        QCOMPARE(QueryPulseUnderflows(device, &underflowsBefore), MMSYSERR_NOERROR);

    const ChannelControls left = driver_->channel(Channel::Left);
    TTrackBar& frequency = left.frequency.slider;
    TTrackBar& volume = left.volume.slider;
    EventLoopGaps gaps;
    QElapsedTimer storm;
    storm.start();
    for (int change = 0; change < 9'999; ++change) {
        if (change % 2 == 0) {
            frequency.setPosition(change % 4 == 0 ? 441 : 997);
        } else {
            volume.setPosition(60 + change % 3);
        }
        QCoreApplication::processEvents();
    }
    // The last change leaves the channels at different frequencies, so that
    // the loop matches a recording at one place only; at 661 Hz against 997 Hz
    // no frame of it is silence.
    window.ui.FrequencyCheckBox->setChecked(false);
    driver_->channel(Channel::Right).frequency.slider.setPosition(661);
    QCoreApplication::processEvents();
    qInfo("10000 changes in %lld ms; the event loop waited at most %lld ms", storm.elapsed(),
          gaps.longestMs());
    QVERIFY(gaps.longestMs() < answerBoundMs);

    RETURN_IF_FAILED(
        verifyPlaysTheLoop(1500ms, timingHolds ? Dropouts::Refused : Dropouts::Allowed));
    if (countsUnderflows) {
        std::uint64_t underflowsAfter = 0;
        QCOMPARE(QueryPulseUnderflows(device, &underflowsAfter), MMSYSERR_NOERROR);
        if (timingHolds) QCOMPARE(underflowsAfter, underflowsBefore);
    }
    QVERIFY2(driver_->messages().empty(), qPrintable(driver_->firstText()));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
