#include <QtTest>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/ToneBuffer.h"
#include "engine/WaveDevice.h"
#include "support/MonitorRecorder.h"
#include "support/PulseServers.h"
#include "support/RecordedLoop.h"
#include "support/RememberedLevels.h"
#include "support/ScopedEnvironment.h"

// The stream as a desktop's sound server meets it: the server remembers the
// level a mixer gave the program's last stream and would apply it to the
// next one, and it lists who plays and what for the mixers to show.

using namespace std::chrono_literals;

namespace {

constexpr int waitMs = 10'000;

// One client or sink input as `pactl list` prints it.
struct Listed {
    int index = -1;
    QList<int> volumes;  // per channel, where the entry has a volume
    QMap<QString, QString> properties;
};

// What pactl printed, or nothing when it failed.
std::optional<QString> pactl(const QStringList& arguments) {
    QProcess process;
    process.start("pactl", arguments);
    if (!process.waitForFinished(waitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QList<int> volumesOf(const QString& line) {
    QList<int> volumes;
    static const QRegularExpression channel(R"(:\s*(\d+)\s*/)");
    for (auto match = channel.globalMatch(line); match.hasNext();) {
        volumes.append(match.next().captured(1).toInt());
    }
    return volumes;
}

// Entries begin at an unindented line ("Sink Input #12", "Client #3").
QList<Listed> listed(const QString& kind) {
    QList<Listed> entries;
    static const QRegularExpression property(R"re(^\s+([\w.-]+) = "(.*)"$)re");
    for (const QString& line : pactl({"list", kind}).value_or("").split('\n')) {
        if (!line.isEmpty() && !line.front().isSpace()) {
            entries.append(Listed{});
            entries.back().index = line.section('#', 1).toInt();
        }
        if (entries.isEmpty()) continue;
        if (line.trimmed().startsWith("Volume:")) entries.back().volumes = volumesOf(line);
        const auto match = property.match(line);
        if (match.hasMatch()) entries.back().properties[match.captured(1)] = match.captured(2);
    }
    return entries;
}

// This process's entry of the kind; libpulse names its process in every one.
std::optional<Listed> ours(const QString& kind) {
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (const Listed& entry : listed(kind)) {
        if (entry.properties.value("application.process.id") == pid) return entry;
    }
    return std::nullopt;
}

std::optional<int> ourSinkInputIndex() {
    const auto stream = ours("sink-inputs");
    return stream ? std::optional<int>(stream->index) : std::nullopt;
}

bool waitForOurStream() {
    QDeadlineTimer deadline(waitMs);
    while (!ourSinkInputIndex() && !deadline.hasExpired()) QTest::qWait(50);
    return ourSinkInputIndex().has_value();
}

QString levelsText() {
    const auto stream = ours("sink-inputs");
    if (!stream) return "no stream of ours is listed";
    QStringList levels;
    for (int volume : stream->volumes) levels.append(QString::number(volume));
    return "the stream's levels are " + levels.join(", ") + " where 0 dB is 65536";
}

// What `pactl set-sink-input-volume ID 40%` sets, as the server keeps it (0 dB is 65536).
constexpr std::uint32_t mixersLevel = 26214;

// A desktop's server remembers the level a mixer set a moment after the
// change, and would start the program's next stream at it. Waits until the
// server remembers it; false, and why, when it has not within the bound.
bool remembersMixersLevel(const ThrowawayServer& server, QString& why) {
    const std::vector<std::uint32_t> wanted{mixersLevel, mixersLevel};
    const QDeadlineTimer deadline(waitMs);
    std::string error;
    std::optional<RememberedLevels> levels;
    do {
        levels = readRememberedLevels(server.folder().toStdString(), error);
        if (levels && std::any_of(levels->begin(), levels->end(),
                                  [&](const auto& entry) { return entry.second == wanted; }))
            return true;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    why =
        "the server did not remember the mixer's level (PulseAudio's module-stream-restore, "
        "WirePlumber's stream restore): " +
        QString::fromStdString(levels ? "it remembers " + describe(*levels) : error);
    return false;
}

void fillDistinctTones() {
    // Frequencies that share no short period, so that a recording fits one
    // place in the loop only.
    FillChannel(441.3, 100, 0.0, 0);
    FillChannel(997.1, 80, 1.0, 1);
}

}  // namespace

class TestDesktopStream : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void startsAtFullLevel_data();
    void startsAtFullLevel();
    void keepsAMixersLevelForItsStream();
    void serverListsWhoAndWhatPlays_data();
    void serverListsWhoAndWhatPlays();
};

void TestDesktopStream::cleanup() {
    if (ToneBuffer == nullptr) return;
    StopWaveDevice();
    CloseWaveDevice();
}

void TestDesktopStream::startsAtFullLevel_data() {
    QTest::addColumn<bool>("serverRestarts");
    QTest::newRow("the program started again") << false;
    QTest::newRow("the stream made anew after a server restart") << true;
}

// A mixer lowers the stream; the next stream plays the loop byte for byte,
// which it does only at 0 dB.
void TestDesktopStream::startsAtFullLevel() {
    QFETCH(bool, serverRestarts);
    ThrowawayServer server;
    QVERIFY2(server.answers(), "a throwaway sound server did not start");
    ScopedEnvironment onServer("PULSE_SERVER", server.address());
    QCOMPARE(OpenWaveDevice(), "0");
    fillDistinctTones();
    const Bytes loop = loopContent();
    QVERIFY(!hasSilentFrame(loop));
    QCOMPARE(StartWaveDevice(), "0");
    const auto lowered = ourSinkInputIndex();
    QVERIFY2(lowered, "the server lists no stream of ours");
    QVERIFY(pactl({"set-sink-input-volume", QString::number(*lowered), "40%"}));
    QString why;
    QVERIFY2(remembersMixersLevel(server, why), qPrintable(why));

    MonitorRecorder recorder;
    std::string error;
    if (serverRestarts) {
        server.kill();
        QVERIFY(server.restart());
        QVERIFY2(waitForOurStream(), "the stream was not made anew");
        QVERIFY2(recorder.start(error), error.c_str());
    } else {
        QCOMPARE(StopWaveDevice(), "0");
        QCOMPARE(CloseWaveDevice(), "0");
        // Heard from the first byte: a level put right only once the tone
        // played would show at the start.
        QVERIFY2(recorder.start(error), error.c_str());
        QCOMPARE(OpenWaveDevice(), "0");
        fillDistinctTones();
        QCOMPARE(StartWaveDevice(), "0");
    }
    std::this_thread::sleep_for(1500ms);
    const Bytes recording = recorder.stop();

    // A new start plays from the loop's first byte, a stream made anew from
    // wherever the loop had got to.
    const std::size_t maxOffset = serverRestarts ? loop.size() - frameSize : startTolerance;
    const auto playing = findAlignment(recording, 0, loop, maxOffset);
    QVERIFY2(playing, qPrintable("the recording is not the loop: " + levelsText()));
    const Followed followed = followLoop(recording, *playing, loop, loop);
    QVERIFY2(
        followed.end == recording.size(),
        qPrintable(QString::fromStdString(departure(recording, followed)) + "; " + levelsText()));
}

// What someone sets in a mixer while the tone plays is theirs: Stop and
// Start play on in the same stream, at their level.
void TestDesktopStream::keepsAMixersLevelForItsStream() {
    ThrowawayServer server;
    QVERIFY2(server.answers(), "a throwaway sound server did not start");
    ScopedEnvironment onServer("PULSE_SERVER", server.address());
    QCOMPARE(OpenWaveDevice(), "0");
    QCOMPARE(StartWaveDevice(), "0");
    const auto stream = ourSinkInputIndex();
    QVERIFY2(stream, "the server lists no stream of ours");
    QVERIFY(pactl({"set-sink-input-volume", QString::number(*stream), "40%"}));
    QString why;
    QVERIFY2(remembersMixersLevel(server, why), qPrintable(why));
    // Start returns once the server has taken it, and with it all the
    // program asked before.
    QCOMPARE(StopWaveDevice(), "0");
    QCOMPARE(StartWaveDevice(), "0");
    const auto listed = ours("sink-inputs");
    QVERIFY2(listed, "the server lists no stream of ours");
    QCOMPARE(listed->volumes, QList<int>({26214, 26214}));
}

void TestDesktopStream::serverListsWhoAndWhatPlays_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const auto row = [](const char* name, const char* kind, const char* key, const char* value) {
        QTest::newRow(name) << QString(kind) << QString(key) << QString(value);
    };
    // Mixers show the program's name and its menu entry's icon.
    row("client name", "clients", "application.name", "Veltrane");
    row("client id", "clients", "application.id", "org.example.veltrane");
    row("client icon", "clients", "application.icon_name", "org.example.veltrane");
    row("client version", "clients", "application.version", VELTRANE_VERSION);
    row("stream name", "sink-inputs", "media.name", "Sine tones, left and right");
    // Policies cork or duck music and video for calls and notifications,
    // never a test signal.
    row("stream role", "sink-inputs", "media.role", "test");
    row("stream icon", "sink-inputs", "application.icon_name", "org.example.veltrane");
    row("stream's program", "sink-inputs", "application.name", "Veltrane");
}

void TestDesktopStream::serverListsWhoAndWhatPlays() {
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(OpenWaveDevice(), "0");
    const auto entry = ours(kind);
    QVERIFY2(entry, qPrintable("the server lists no " + kind + " of ours"));
    QCOMPARE(entry->properties.value(key), value);
}

QTEST_GUILESS_MAIN(TestDesktopStream)
#include "tst_desktopstream.moc"
