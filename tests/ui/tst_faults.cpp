#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/PulseWaveOut.h"
#include "engine/ToneBuffer.h"
#include "support/FailingWaveOut.h"
#include "support/MonitorRecorder.h"
#include "support/PulseServers.h"
#include "support/RecordedLoop.h"
#include "ui/Main.h"
#include "ui/Messages.h"
#include "ui/TrackBar.h"

// The window on a real sound server that stops answering, that dies and comes
// back, or that plays on while the user moves a slider ten thousand times.

using namespace std::chrono_literals;
using Messages = std::vector<QString>;

namespace {

// Each wait on the server gives up after 500 ms; a click may take that and
// a little more, also in a slow sanitizer build, but no longer.
constexpr qint64 clickBoundMs = 1500;
// A server that is back is found again and played to within this.
constexpr qint64 comebackBoundMs = 2000;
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

    const auto start = findAlignment(recording, staleBytes, loop, loop.size() - frameSize);
    QVERIFY2(start, "the recording does not play the loop");
    const Followed followed = followLoop(recording, *start, loop, loop);
    QVERIFY2(followed.end == recording.size(), departure(recording, followed).c_str());
    QVERIFY(recording.size() - start->recordingIndex > ToneBufferSize);
    if (dropouts == Dropouts::Allowed) return;
    // The loop has no silent frame, so one in the recording is the stream
    // running dry, whether the server reported it or not.
    for (std::size_t i = start->recordingIndex; i + 1 < recording.size(); i += frameSize) {
        QVERIFY2(!isSilentFrame(recording, i), qPrintable(QString("silence at byte %1").arg(i)));
    }
}

// Opens the window's device on another server than the suite's: the backend
// reads PULSE_SERVER when it connects.
std::unique_ptr<TMForm> windowOnServer(const QByteArray& address) {
    const QByteArray suiteServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", address);
    auto window = std::make_unique<TMForm>();
    qputenv("PULSE_SERVER", suiteServer);
    return window;
}

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void frozenServerFailsInTimeAndTheProgramGoesOn();
    void serverLossIsBorneAndTheWindowCloses_data();
    void serverLossIsBorneAndTheWindowCloses();
    void toneComesBackWhenTheServerReturns();
    void sliderStormPlaysTheFinalToneExactly();

private:
    QPushButton& startButton() { return *window_->ui.StartButton; }
    QString firstMessage() const { return messages_.empty() ? QString() : messages_.front(); }

    Messages messages_;
    std::unique_ptr<FailingWaveOut> device_;
    std::unique_ptr<TMForm> window_;
};

void TestFaults::init() {
    messages_.clear();
    SetMessageSink([this](MessageKind, const QString& text) { messages_.push_back(text); });
    device_ = std::make_unique<FailingWaveOut>();
}

void TestFaults::cleanup() {
    if (window_) window_->close();
    window_.reset();
    device_.reset();
    SetMessageSink({});
}

// Stop and close fail with their messages after a bounded wait each; once the
// server runs again the old device closes, and a new one opens and plays.
void TestFaults::frozenServerFailsInTimeAndTheProgramGoesOn() {
    window_ = std::make_unique<TMForm>();
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    const HWAVEOUT frozenDevice = device_->lastOpenedDevice();
    {
        FrozenServer server;
        QVERIFY2(server.frozen(), "the private server's process id is unknown");
        const qint64 stopMs = msTakenBy([&] { startButton().click(); });
        QCOMPARE(messages_, Messages{"Can't stop device."});
        QCOMPARE(startButton().text(), "Stop");
        const qint64 closeMs = msTakenBy([&] { window_->close(); });
        QCOMPARE(messages_, (Messages{"Can't stop device.", "Can't close device."}));
        qInfo("while the server is frozen: stop %lld ms, close %lld ms", stopMs, closeMs);
        QVERIFY(stopMs < clickBoundMs);
        QVERIFY(closeMs < clickBoundMs);
        QCOMPARE(ToneBuffer, nullptr);
        window_.reset();
    }

    QCOMPARE(PulseWaveOutBackend().close(frozenDevice), MMSYSERR_NOERROR);
    window_ = std::make_unique<TMForm>();
    QCOMPARE(messages_.size(), 2u);
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    verifyPlaysTheLoop(1500ms, Dropouts::Allowed);
    QCOMPARE(messages_.size(), 2u);
}

void TestFaults::serverLossIsBorneAndTheWindowCloses_data() {
    QTest::addColumn<bool>("playing");
    QTest::addColumn<Messages>("messages");
    // Stop leaves nothing playing, as asked; Start cannot play without a server.
    QTest::newRow("gone while playing, then Stop") << true << Messages{};
    QTest::newRow("gone while stopped, then Start")
        << false << Messages{"Can't write  data to device."};
}

// Nothing that the window does after the loss touches freed memory, and the
// device closes normally although no server answers.
void TestFaults::serverLossIsBorneAndTheWindowCloses() {
    QFETCH(bool, playing);
    QFETCH(Messages, messages);
    ThrowawayServer server;
    QVERIFY2(server.answers(), "a throwaway sound server did not start");
    window_ = windowOnServer(server.address());
    QVERIFY2(messages_.empty(), qPrintable(firstMessage()));
    startButton().click();
    if (!playing) startButton().click();
    QTest::qWait(200);

    server.kill();
    const qint64 clickMs = msTakenBy([&] { startButton().click(); });
    QCOMPARE(messages_, messages);
    QCOMPARE(startButton().text(), "Start");
    QVERIFY(clickMs < clickBoundMs);
    window_->ui.RFreqTrackBar->setPosition(2000);
    QTest::qWait(100);

    window_->close();
    QCOMPARE(messages_, messages);
    QCOMPARE(ToneBuffer, nullptr);
    window_.reset();
}

// The user changes the tone while the server is away; once a server answers
// on the same socket again the changed tone plays, byte for byte, with no
// click of the user's and no message.
void TestFaults::toneComesBackWhenTheServerReturns() {
    ThrowawayServer server;
    QVERIFY2(server.answers(), "a throwaway sound server did not start");
    window_ = windowOnServer(server.address());
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    QTest::qWait(300);

    server.kill();
    QTest::qWait(300);
    // At 997 Hz against 661 Hz the loop has no silent frame and matches a
    // recording at one place only.
    window_->ui.RFreqTrackBar->setPosition(997);
    window_->ui.LFreqTrackBar->setPosition(661);
    const Bytes loop = loopContent();
    QVERIFY(!hasSilentFrame(loop));
    QVERIFY(server.restart());
    // The stream answers again once it plays; it may take the layer's look
    // for the server and the stream's making anew, but no longer.
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    PulseStreamTiming timing{};
    while (QueryPulseStreamTiming(device_->lastOpenedDevice(), &timing) != MMSYSERR_NOERROR &&
           sinceReturn.elapsed() < comebackBoundMs) {
        QTest::qWait(20);
    }
    qInfo("the stream played again %lld ms after the server was back", sinceReturn.elapsed());
    QVERIFY2(sinceReturn.elapsed() < comebackBoundMs, "the stream did not come back in time");
    // The recorder finds the server through PULSE_SERVER when it connects.
    const QByteArray suiteServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.address());
    MonitorRecorder recorder;
    std::string error;
    const bool recording = recorder.start(error);
    qputenv("PULSE_SERVER", suiteServer);
    QVERIFY2(recording, error.c_str());
    QTest::qWait(2500);
    const Bytes recorded = recorder.stop();

    const auto start = findAlignment(recorded, 0, loop, loop.size() - frameSize);
    QVERIFY2(start, "the tone did not come back");
    const Followed followed = followLoop(recorded, *start, loop, loop);
    QVERIFY2(followed.end == recorded.size(), departure(recorded, followed).c_str());
    QVERIFY2(messages_.empty(), qPrintable(firstMessage()));
    QCOMPARE(startButton().text(), "Stop");

    startButton().click();
    window_->close();
    QVERIFY2(messages_.empty(), qPrintable(firstMessage()));
}

// Every change moves a frequency or a volume slider with both locks on, so
// that it fills both channels and draws twice.
void TestFaults::sliderStormPlaysTheFinalToneExactly() {
    window_ = std::make_unique<TMForm>();
    window_->ui.FrequencyCheckBox->setChecked(true);
    window_->ui.VolumeCheckBox->setChecked(true);
    startButton().click();
    QCOMPARE(startButton().text(), "Stop");
    QTest::qWait(300);
    std::uint64_t underflowsBefore = 0;
    QCOMPARE(QueryPulseUnderflows(device_->lastOpenedDevice(), &underflowsBefore),
             MMSYSERR_NOERROR);

    TTrackBar& frequency = *window_->ui.RFreqTrackBar;
    TTrackBar& volume = *window_->ui.RAmplitudeTrackBar;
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
    window_->ui.FrequencyCheckBox->setChecked(false);
    window_->ui.LFreqTrackBar->setPosition(661);
    QCoreApplication::processEvents();
    qInfo("10000 changes in %lld ms; the event loop waited at most %lld ms", storm.elapsed(),
          gaps.longestMs());
    QVERIFY(gaps.longestMs() < answerBoundMs);

    verifyPlaysTheLoop(1500ms, timingHolds ? Dropouts::Refused : Dropouts::Allowed);
    std::uint64_t underflowsAfter = 0;
    QCOMPARE(QueryPulseUnderflows(device_->lastOpenedDevice(), &underflowsAfter), MMSYSERR_NOERROR);
    if (timingHolds) QCOMPARE(underflowsAfter, underflowsBefore);
    QVERIFY2(messages_.empty(), qPrintable(firstMessage()));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
