#include <QtTest>

#include <cstdlib>
#include <new>

#include "engine/ToneBuffer.h"
#include "engine/WaveDevice.h"
#include "support/FailingWaveOut.h"
#include "support/PulseServers.h"
#include "support/ServingBackend.h"

// These tests reach a real sound server (PULSE_SERVER) for every call that is
// not made to fail.

struct CallFailure {
    WaveOutCall call;
    MMRESULT code;
};
using CallFailures = QList<CallFailure>;
Q_DECLARE_METATYPE(CallFailures)

enum class Operation { Open, Start, Stop, Close };
Q_DECLARE_METATYPE(Operation)

class TestWaveDevice : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void opensWithoutAWordOnTheErrorChannel_data();
    void opensWithoutAWordOnTheErrorChannel();
    void reportsEachOutcome_data();
    void reportsEachOutcome();
    void opensTheDefaultDeviceWithToneFormat();
    void keepsTheBufferWhileTheDeviceMayReadIt_data();
    void keepsTheBufferWhileTheDeviceMayReadIt();
    void refusesToCloseWhatIsNotOpen_data();
    void refusesToCloseWhatIsNotOpen();
    void failsCleanlyWithoutServer();
    void failsInTimeWhileServerIsFrozen();
};

namespace {

// Each wait on the server gives up after 500 ms; a call may take that and a
// little more, also in a slow sanitizer build, but no longer.
constexpr qint64 callBoundMs = 1500;
// An open on a PipeWire daemon that does not answer waits twice: for the
// daemon, then, through the PulseAudio backend, for its PulseAudio service.
constexpr qint64 fallingBackOpenBoundMs = callBoundMs + 500;

// The tone buffer that a test had allocated, and whether it has been freed.
const void* watchedBuffer = nullptr;
bool watchedBufferFreed = false;

std::uint8_t* noMemory() { return nullptr; }

std::uint8_t* watchedAllocation() {
    auto* buffer = new (std::nothrow) std::uint8_t[ToneBufferSize];
    watchedBuffer = buffer;
    watchedBufferFreed = false;
    return buffer;
}

std::string run(Operation operation) {
    switch (operation) {
        case Operation::Open:
            return OpenWaveDevice();
        case Operation::Start:
            return StartWaveDevice();
        case Operation::Stop:
            return StopWaveDevice();
        case Operation::Close:
            return CloseWaveDevice();
    }
    return {};
}

struct TimedOutcome {
    std::string status;
    qint64 ms;
};

TimedOutcome runTimed(Operation operation) {
    QElapsedTimer timer;
    timer.start();
    std::string status = run(operation);
    return {std::move(status), timer.elapsed()};
}

QByteArray tookTooLong(const char* call, const TimedOutcome& outcome) {
    return QByteArray(call) + " took " + QByteArray::number(outcome.ms) + " ms";
}

}  // namespace

// The tone buffer is freed with delete[]. This program's own array allocation
// notes when the watched buffer goes, so that a test sees whether the device
// operations freed memory that the device may still read. The nothrow forms
// are replaced too, so that every array is allocated and freed alike.
void* operator new[](std::size_t size) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete[](void* memory) noexcept {
    if (memory != nullptr && memory == watchedBuffer) watchedBufferFreed = true;
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept { operator delete[](memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { operator delete[](memory); }

void TestWaveDevice::cleanup() {
    SetToneBufferAllocation(nullptr);
    // Closes the real device where a failure left it open.
    CloseWaveDevice();
    QCOMPARE(ToneBuffer, nullptr);
}

void TestWaveDevice::opensWithoutAWordOnTheErrorChannel_data() {
    QTest::addColumn<bool>("withPipeWireConfiguration");
    QTest::newRow("as installed") << true;
    // As on a PulseAudio desktop that has PipeWire's client library but not
    // the daemon's package, which brings the library's configuration.
    QTest::newRow("without PipeWire's client configuration") << false;
}

// The sound library says what it has to say at the first open of a process,
// so each open runs in a fresh one.
void TestWaveDevice::opensWithoutAWordOnTheErrorChannel() {
    QFETCH(bool, withPipeWireConfiguration);
    if (!withPipeWireConfiguration && expectedBackendName() == backendName(SoundBackend::PipeWire))
        QSKIP("PipeWire's own backend cannot serve without its configuration");
    QTemporaryDir emptyFolder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!withPipeWireConfiguration) environment.insert("PIPEWIRE_CONFIG_DIR", emptyFolder.path());
    QProcess open;
    open.setProcessEnvironment(environment);
    open.start(VELTRANE_OPEN_WAVE_DEVICE);
    QVERIFY(open.waitForFinished(10000));
    QCOMPARE(open.exitCode(), 0);
    // Nothing for the user to mend, such as a setting that the sound library
    // no longer takes or a configuration file it cannot find.
    QCOMPARE(open.readAllStandardError(), QByteArray());
    const auto served = static_cast<SoundBackend>(open.readAllStandardOutput().trimmed().toInt());
    QCOMPARE(backendName(served), expectedBackendName());
}

void TestWaveDevice::reportsEachOutcome_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<CallFailures>("failures");
    QTest::addColumn<bool>("allocationFails");
    QTest::addColumn<QString>("status");
    QTest::addColumn<uint>("lastResult");
    QTest::addColumn<bool>("bufferExists");

    using enum WaveOutCall;
    const auto open = Operation::Open;
    QTest::newRow("open") << open << CallFailures{} << false << "0" << 0u << true;
    QTest::newRow("open fails") << open << CallFailures{{Open, MMSYSERR_NODRIVER}} << false
                                << "Can't open device." << MMSYSERR_NODRIVER << false;
    // After a failed allocation or prepare the inner close has the last word.
    QTest::newRow("allocation fails")
        << open << CallFailures{} << true << "Can't allocate memory." << 0u << false;
    QTest::newRow("allocation fails, then its reset")
        << open << CallFailures{{Reset, MMSYSERR_ERROR}} << true << "Can't allocate memory."
        << MMSYSERR_ERROR << false;
    QTest::newRow("allocation fails, then its close")
        << open << CallFailures{{Close, WAVERR_STILLPLAYING}} << true << "Can't allocate memory."
        << WAVERR_STILLPLAYING << false;
    QTest::newRow("prepare fails") << open << CallFailures{{PrepareHeader, MMSYSERR_NOMEM}} << false
                                   << "Device prepare error." << 0u << false;
    QTest::newRow("prepare fails, then its reset")
        << open << CallFailures{{PrepareHeader, MMSYSERR_NOMEM}, {Reset, MMSYSERR_ERROR}} << false
        << "Device prepare error." << MMSYSERR_ERROR << false;
    QTest::newRow("prepare fails, then its close")
        << open << CallFailures{{PrepareHeader, MMSYSERR_NOMEM}, {Close, WAVERR_STILLPLAYING}}
        << false << "Device prepare error." << WAVERR_STILLPLAYING << false;

    const auto start = Operation::Start;
    QTest::newRow("start") << start << CallFailures{} << false << "0" << 0u << true;
    QTest::newRow("start, reset fails") << start << CallFailures{{Reset, MMSYSERR_ERROR}} << false
                                        << "Can't reset device." << MMSYSERR_ERROR << true;
    QTest::newRow("start, write fails")
        << start << CallFailures{{Write, WAVERR_UNPREPARED}} << false
        << "Can't write  data to device." << WAVERR_UNPREPARED << true;

    const auto stop = Operation::Stop;
    QTest::newRow("stop while idle") << stop << CallFailures{} << false << "0" << 0u << true;
    QTest::newRow("stop, reset fails") << stop << CallFailures{{Reset, MMSYSERR_ERROR}} << false
                                       << "Can't stop device." << MMSYSERR_ERROR << true;

    // A device that failed to reset or close may still read the buffer, so
    // the program lets go of it either way.
    const auto close = Operation::Close;
    QTest::newRow("close") << close << CallFailures{} << false << "0" << 0u << false;
    QTest::newRow("close, reset fails")
        << close << CallFailures{{Reset, MMSYSERR_ERROR}, {Close, WAVERR_STILLPLAYING}} << false
        << "Can't close device." << MMSYSERR_ERROR << false;
    QTest::newRow("close, close fails")
        << close << CallFailures{{Close, WAVERR_STILLPLAYING}} << false << "Can't close device."
        << WAVERR_STILLPLAYING << false;
}

void TestWaveDevice::reportsEachOutcome() {
    QFETCH(Operation, operation);
    QFETCH(CallFailures, failures);
    QFETCH(bool, allocationFails);
    QFETCH(QString, status);
    QFETCH(uint, lastResult);
    QFETCH(bool, bufferExists);

    FailingWaveOut backend;
    if (operation != Operation::Open) QCOMPARE(OpenWaveDevice(), "0");
    for (const CallFailure& failure : failures) backend.failCall(failure.call, failure.code);
    if (allocationFails) SetToneBufferAllocation(noMemory);

    QCOMPARE(QString::fromStdString(run(operation)), status);
    QCOMPARE(LastMmResult, lastResult);
    QCOMPARE(ToneBuffer != nullptr, bufferExists);
    backend.failNothing();
}

void TestWaveDevice::opensTheDefaultDeviceWithToneFormat() {
    FailingWaveOut backend;
    QCOMPARE(OpenWaveDevice(), "0");
    QCOMPARE(backendName(WaveDeviceBackend()), expectedBackendName());

    QVERIFY(backend.lastOpenFormat().has_value());
    const WAVEFORMATEX& format = *backend.lastOpenFormat();
    QCOMPARE(format.wFormatTag, WAVE_FORMAT_PCM);
    QCOMPARE(format.nChannels, 2);
    QCOMPARE(format.nSamplesPerSec, 44100u);
    QCOMPARE(format.wBitsPerSample, 8);
    QCOMPARE(format.nBlockAlign, 2);
    QCOMPARE(format.nAvgBytesPerSec, 88200u);
}

void TestWaveDevice::keepsTheBufferWhileTheDeviceMayReadIt_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<CallFailures>("failures");
    QTest::addColumn<bool>("freed");

    // A device reads the buffer until it has been reset and closed; one that
    // failed either may read it for ever, so the buffer is then never freed.
    using enum WaveOutCall;
    const auto close = Operation::Close;
    QTest::newRow("close") << close << CallFailures{} << true;
    QTest::newRow("close, reset fails") << close << CallFailures{{Reset, MMSYSERR_ERROR}} << false;
    QTest::newRow("close, close fails")
        << close << CallFailures{{Close, WAVERR_STILLPLAYING}} << false;
    const auto open = Operation::Open;
    QTest::newRow("prepare fails") << open << CallFailures{{PrepareHeader, MMSYSERR_NOMEM}} << true;
    QTest::newRow("prepare fails, then its reset")
        << open << CallFailures{{PrepareHeader, MMSYSERR_NOMEM}, {Reset, MMSYSERR_ERROR}} << false;
    QTest::newRow("prepare fails, then its close")
        << open << CallFailures{{PrepareHeader, MMSYSERR_NOMEM}, {Close, WAVERR_STILLPLAYING}}
        << false;
}

void TestWaveDevice::keepsTheBufferWhileTheDeviceMayReadIt() {
    QFETCH(Operation, operation);
    QFETCH(CallFailures, failures);
    QFETCH(bool, freed);

    FailingWaveOut backend;
    SetToneBufferAllocation(watchedAllocation);
    if (operation == Operation::Close) {
        QCOMPARE(OpenWaveDevice(), "0");
        QCOMPARE(StartWaveDevice(), "0");
    }
    for (const CallFailure& failure : failures) backend.failCall(failure.call, failure.code);
    bool bufferGoneAtReset = false;
    bool bufferGoneAtClose = false;
    backend.onEachCall([&](WaveOutCall call) {
        const bool gone = ToneBuffer != watchedBuffer || watchedBufferFreed;
        if (call == WaveOutCall::Reset) bufferGoneAtReset = bufferGoneAtReset || gone;
        if (call == WaveOutCall::Close) bufferGoneAtClose = bufferGoneAtClose || gone;
    });

    run(operation);
    QVERIFY2(!bufferGoneAtReset, "the buffer was let go before the device was reset");
    QVERIFY2(!bufferGoneAtClose, "the buffer was let go before the device was closed");
    QCOMPARE(ToneBuffer, nullptr);
    QVERIFY2(watchedBufferFreed == freed,
             freed ? "the buffer was not freed after a clean close"
                   : "the buffer was freed while the device may read it");
    backend.failNothing();
}

void TestWaveDevice::refusesToCloseWhatIsNotOpen_data() {
    QTest::addColumn<bool>("openedAndClosedBefore");
    QTest::newRow("never opened") << false;
    QTest::newRow("closed already") << true;
}

void TestWaveDevice::refusesToCloseWhatIsNotOpen() {
    QFETCH(bool, openedAndClosedBefore);
    if (openedAndClosedBefore) {
        QCOMPARE(OpenWaveDevice(), "0");
        QCOMPARE(CloseWaveDevice(), "0");
    }
    QCOMPARE(CloseWaveDevice(), "Can't close device.");
    QCOMPARE(LastMmResult, MMSYSERR_INVALHANDLE);
    QCOMPARE(ToneBuffer, nullptr);
}

void TestWaveDevice::failsCleanlyWithoutServer() {
    std::string openStatus;
    MMRESULT openResult = MMSYSERR_NOERROR;
    {
        const NoSoundServer noServer;
        openStatus = OpenWaveDevice();
        openResult = LastMmResult;
    }

    QCOMPARE(openStatus, "Can't open device.");
    QCOMPARE(openResult, MMSYSERR_NODRIVER);
    QCOMPARE(ToneBuffer, nullptr);
    FillChannel(440.0, 100, 0.0, 0);  // must touch no memory
    QCOMPARE(ToneBuffer, nullptr);
    QCOMPARE(CloseWaveDevice(), "Can't close device.");
    QCOMPARE(LastMmResult, MMSYSERR_INVALHANDLE);
}

// A server that stops answering makes each call fail after a short wait; the
// test would hang here otherwise.
void TestWaveDevice::failsInTimeWhileServerIsFrozen() {
    QCOMPARE(OpenWaveDevice(), "0");
    QCOMPARE(backendName(WaveDeviceBackend()), expectedBackendName());
    QCOMPARE(StartWaveDevice(), "0");
    {
        FrozenServer server;
        QVERIFY2(server.frozen(),
                 "the private server's process id is unknown, or the server did not stop");
        const TimedOutcome stop = runTimed(Operation::Stop);
        QVERIFY2(stop.ms < callBoundMs, tookTooLong("stop", stop));
        QCOMPARE(QString::fromStdString(stop.status), "Can't stop device.");
        QCOMPARE(LastMmResult, MMSYSERR_ERROR);
        const TimedOutcome close = runTimed(Operation::Close);
        QVERIFY2(close.ms < callBoundMs, tookTooLong("close", close));
        QCOMPARE(QString::fromStdString(close.status), "Can't close device.");
        QCOMPARE(ToneBuffer, nullptr);
        const TimedOutcome open = runTimed(Operation::Open);
        QVERIFY2(open.ms < fallingBackOpenBoundMs, tookTooLong("open", open));
        QCOMPARE(QString::fromStdString(open.status), "Can't open device.");
        QCOMPARE(LastMmResult, MMSYSERR_ERROR);
    }
    // The device that failed to close is still open and closes once the server answers.
    QCOMPARE(CloseWaveDevice(), "0");
}

QTEST_GUILESS_MAIN(TestWaveDevice)
#include "tst_wavedevice.moc"
