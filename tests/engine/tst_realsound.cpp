#include <QtTest>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "engine/ToneBuffer.h"
#include "engine/WaveDevice.h"
#include "support/MonitorRecorder.h"

// What the device plays, recorded from the private server's null sink and
// compared with ToneBuffer byte for byte.

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class TestRealSound : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void playsTheLoopFromItsFirstByte();
    void restartsFromTheFirstByte_data();
    void restartsFromTheFirstByte();
    void playsAFillAtOnce();
    void stopSilencesIt();
};

namespace {

// What the monitor of a null sink gives for unsigned 8-bit silence.
constexpr std::uint8_t silentByte = 0x80;
constexpr std::size_t frameSize = 2;
constexpr std::size_t bytesPerSecond = 88200;
// The first bytes of a stream after a start may never reach the monitor.
constexpr std::size_t startTolerance = 1024;
// Long enough that one stretch of the tones fits only one place in the loop.
constexpr std::size_t matchWindow = 256;

Bytes loopContent() {
    Bytes content(ToneBufferSize);
    for (std::size_t i = 0; i < ToneBufferSize; ++i) content[i] = ReadToneByte(ToneBuffer, i);
    return content;
}

bool isSilentFrame(const Bytes& bytes, std::size_t index) {
    return bytes[index] == silentByte && bytes[index + 1] == silentByte;
}

// A recording is followed through silent frames only when the loop has none.
bool hasSilentFrame(const Bytes& loop) {
    for (std::size_t i = 0; i < loop.size(); i += frameSize) {
        if (isSilentFrame(loop, i)) return true;
    }
    return false;
}

bool matchesLoopAt(const Bytes& recording, std::size_t from, const Bytes& loop,
                   std::size_t offset) {
    if (from + matchWindow > recording.size()) return false;
    for (std::size_t i = 0; i < matchWindow; ++i) {
        if (recording[from + i] != loop[(offset + i) % loop.size()]) return false;
    }
    return true;
}

struct Alignment {
    std::size_t recordingIndex;
    std::size_t loopOffset;
};

// The first place at or after from, within startTolerance of the first sound,
// where the recording matches the loop at exactly one offset up to maxOffset.
std::optional<Alignment> findAlignment(const Bytes& recording, std::size_t from, const Bytes& loop,
                                       std::size_t maxOffset) {
    std::size_t sound = from;
    while (sound + 1 < recording.size() && isSilentFrame(recording, sound)) sound += frameSize;
    for (std::size_t index = sound; index < sound + startTolerance; index += frameSize) {
        std::optional<Alignment> found;
        int matches = 0;
        for (std::size_t offset = 0; offset <= maxOffset; offset += frameSize) {
            if (matchesLoopAt(recording, index, loop, offset)) {
                found = Alignment{index, offset};
                ++matches;
            }
        }
        if (matches == 1) return found;
    }
    return std::nullopt;
}

struct Followed {
    std::size_t end;  // the first recording index that left the loop
    std::optional<std::size_t> lastOnlyBefore;
    std::optional<std::size_t> firstOnlyAfter;
};

// Where the loop goes on after the stream ran dry for a moment: the server
// pauses the stream, but when it catches up it rewrites what the sink had
// already rendered, and the monitor may lose a few of the first bytes again.
std::optional<std::size_t> resumedOffset(const Bytes& recording, std::size_t index,
                                         const Bytes& before, const Bytes& after,
                                         std::size_t offset) {
    for (std::size_t skipped = 0; skipped <= startTolerance; skipped += frameSize) {
        const std::size_t resumed = (offset + skipped) % before.size();
        if (matchesLoopAt(recording, index, before, resumed) ||
            matchesLoopAt(recording, index, after, resumed)) {
            return resumed;
        }
    }
    return std::nullopt;
}

// Follows the recording frame by frame through the loop from an alignment.
// Each frame must be the loop's frame as it was before or after a fill.
// Silent frames where the loop has none are the stream running dry on a busy
// machine; the loop then goes on where it paused, give or take a few bytes.
Followed followLoop(const Bytes& recording, Alignment start, const Bytes& before,
                    const Bytes& after) {
    Followed followed{recording.size(), std::nullopt, std::nullopt};
    std::size_t offset = start.loopOffset;
    bool afterSilence = false;
    for (std::size_t i = start.recordingIndex; i + 1 < recording.size(); i += frameSize) {
        const auto isFrameOf = [&](const Bytes& loop) {
            return recording[i] == loop[offset] && recording[i + 1] == loop[offset + 1];
        };
        bool isBefore = isFrameOf(before);
        bool isAfter = isFrameOf(after);
        if (!isBefore && !isAfter && isSilentFrame(recording, i)) {
            afterSilence = true;
            continue;
        }
        if (!isBefore && !isAfter && afterSilence) {
            if (const auto resumed = resumedOffset(recording, i, before, after, offset)) {
                offset = *resumed;
                isBefore = isFrameOf(before);
                isAfter = isFrameOf(after);
            }
        }
        if (!isBefore && !isAfter) {
            followed.end = i;
            return followed;
        }
        afterSilence = false;
        if (!isAfter) followed.lastOnlyBefore = i;
        if (!isBefore && !followed.firstOnlyAfter) followed.firstOnlyAfter = i;
        offset = (offset + frameSize) % before.size();
    }
    return followed;
}

std::optional<std::size_t> lastSoundFrame(const Bytes& recording) {
    for (std::size_t i = recording.size(); i >= frameSize; i -= frameSize) {
        if (!isSilentFrame(recording, i - frameSize)) return i - frameSize;
    }
    return std::nullopt;
}

// Says where and how a recording left the loop, for a failure message.
QByteArray departure(const Bytes& recording, const Followed& followed) {
    QByteArray text = "the recording leaves the loop at byte " + QByteArray::number(followed.end) +
                      " of " + QByteArray::number(recording.size()) + ":";
    const std::size_t from = followed.end >= 8 ? followed.end - 8 : 0;
    for (std::size_t i = from; i < std::min(recording.size(), followed.end + 24); ++i) {
        text += ' ' + QByteArray::number(recording[i]);
    }
    return text;
}

void verifyFollowsToTheEnd(const Bytes& recording, const Followed& followed) {
    QVERIFY2(followed.end == recording.size(), departure(recording, followed).constData());
}

void startRecording(MonitorRecorder& recorder) {
    std::string error;
    QVERIFY2(recorder.start(error), error.c_str());
}

}  // namespace

void TestRealSound::init() {
    QCOMPARE(OpenWaveDevice(), "0");
    // Tones whose frequencies share no short period, so that alignments are unique.
    FillChannel(441.3, 100, 0.0, 0);
    FillChannel(997.1, 80, 1.0, 1);
    QVERIFY(!hasSilentFrame(loopContent()));
}

void TestRealSound::cleanup() { QCOMPARE(CloseWaveDevice(), "0"); }

void TestRealSound::playsTheLoopFromItsFirstByte() {
    const Bytes loop = loopContent();
    MonitorRecorder recorder;
    startRecording(recorder);
    QCOMPARE(StartWaveDevice(), "0");
    std::this_thread::sleep_for(1500ms);
    const Bytes recording = recorder.stop();

    const auto start = findAlignment(recording, 0, loop, startTolerance);
    QVERIFY2(start, "the recording does not begin with the loop's first bytes");
    verifyFollowsToTheEnd(recording, followLoop(recording, *start, loop, loop));
    QVERIFY(recording.size() - start->recordingIndex > ToneBufferSize);
}

void TestRealSound::restartsFromTheFirstByte_data() {
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("start while playing") << false;
    QTest::newRow("start after stop") << true;
}

void TestRealSound::restartsFromTheFirstByte() {
    QFETCH(bool, stopFirst);
    const Bytes loop = loopContent();
    // Restarts near the middle of the loop, far from where it begins anyway.
    QCOMPARE(StartWaveDevice(), "0");
    std::this_thread::sleep_for(200ms);
    MonitorRecorder recorder;
    startRecording(recorder);
    std::this_thread::sleep_for(200ms);
    if (stopFirst) {
        QCOMPARE(StopWaveDevice(), "0");
        std::this_thread::sleep_for(200ms);
    }
    QCOMPARE(StartWaveDevice(), "0");
    std::this_thread::sleep_for(700ms);
    const Bytes recording = recorder.stop();

    const auto playing = findAlignment(recording, 0, loop, loop.size() - frameSize);
    QVERIFY2(playing, "the recording does not begin inside the loop");
    const Followed beforeRestart = followLoop(recording, *playing, loop, loop);
    QVERIFY2(beforeRestart.end < recording.size(), "the loop went on without a restart");
    const auto restart = findAlignment(recording, beforeRestart.end, loop, startTolerance);
    QVERIFY2(restart, "the loop did not begin again at its first bytes");
    verifyFollowsToTheEnd(recording, followLoop(recording, *restart, loop, loop));
}

void TestRealSound::playsAFillAtOnce() {
    const Bytes before = loopContent();
    QCOMPARE(StartWaveDevice(), "0");
    std::this_thread::sleep_for(300ms);
    MonitorRecorder recorder;
    startRecording(recorder);
    std::this_thread::sleep_for(400ms);
    FillChannel(660.7, 90, 0.5, 0);
    const Bytes after = loopContent();
    QVERIFY(!hasSilentFrame(after));
    std::this_thread::sleep_for(1600ms);
    const Bytes recording = recorder.stop();

    const auto playing = findAlignment(recording, 0, before, before.size() - frameSize);
    QVERIFY2(playing, "the recording does not begin inside the loop");
    const Followed followed = followLoop(recording, *playing, before, after);
    verifyFollowsToTheEnd(recording, followed);
    QVERIFY2(followed.lastOnlyBefore, "the old tone was not heard");
    QVERIFY2(followed.firstOnlyAfter, "the new tone was not heard");
    // From the last old byte on, the new tone must have been heard for a whole pass.
    QVERIFY(recording.size() - *followed.lastOnlyBefore > ToneBufferSize);
}

void TestRealSound::stopSilencesIt() {
    const Bytes loop = loopContent();
    QCOMPARE(StartWaveDevice(), "0");
    std::this_thread::sleep_for(300ms);
    MonitorRecorder recorder;
    startRecording(recorder);
    std::this_thread::sleep_for(300ms);
    QCOMPARE(StopWaveDevice(), "0");
    std::this_thread::sleep_for(700ms);
    const Bytes recording = recorder.stop();

    const auto playing = findAlignment(recording, 0, loop, loop.size() - frameSize);
    QVERIFY2(playing, "the recording does not begin inside the loop");
    verifyFollowsToTheEnd(recording, followLoop(recording, *playing, loop, loop));
    const auto lastSound = lastSoundFrame(recording);
    QVERIFY(lastSound);
    QVERIFY2(recording.size() - *lastSound > bytesPerSecond / 2, "the sound went on after stop");
}

QTEST_GUILESS_MAIN(TestRealSound)
#include "tst_realsound.moc"
