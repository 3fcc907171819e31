#include <QProcess>
#include <QtTest>

#include "support/PrivateXServer.h"
#include "support/PulseServers.h"

// The program itself, as a user runs it on an X server (Xvfb) and drives it
// with the keyboard (xdotool): its sound server dies while it plays, and the
// window still closes with exit code 0 once the user has answered the
// message of the start that could not play. Without a window manager the test asks the window to
// close as one would, with the WM_DELETE_WINDOW message.

using xtest::waitMs;

namespace {

// Whether the server lists a stream that plays (not corked), as a mixer shows it.
bool serverPlaysAStream(const ThrowawayServer& sound) {
    QProcess pactl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", sound.address());
    environment.insert("LC_ALL", "C");  // pactl's words in any language
    pactl.setProcessEnvironment(environment);
    pactl.start("pactl", {"list", "sink-inputs"});
    return pactl.waitForFinished(waitMs) && pactl.readAllStandardOutput().contains("Corked: no");
}

}  // namespace

class TestFaultsProgram : public QObject {
    Q_OBJECT
private slots:
    void endsWithExitCodeZeroAfterTheServerWentAway();
};

void TestFaultsProgram::endsWithExitCodeZeroAfterTheServerWentAway() {
#if defined(__SANITIZE_THREAD__)
    QSKIP(
        "under ThreadSanitizer the program stops at start on races inside the X11 and GLib "
        "libraries, which are not instrumented");
#endif
    PrivateXServer display;
    QVERIFY2(display.answers(), "Xvfb did not start");
    ThrowawayServer sound;
    QVERIFY2(sound.answers(), "a throwaway sound server did not start");
    // The program and xdotool find the X server through DISPLAY.
    qputenv("DISPLAY", display.name());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("PULSE_SERVER", sound.address());
    environment.insert("PIPEWIRE_REMOTE", sound.pipeWireSocket());
    program.setProcessEnvironment(environment);
    // A sanitizer's report on the program shows in the test's output.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(VELTRANE_PROGRAM, {});
    QVERIFY(program.waitForStarted());

    const auto mainWindow = display.waitForWindow(true);
    QVERIFY2(mainWindow, "the main window did not show");
    QVERIFY2(!display.findWindow(false), "a message showed at start");
    // The Start button has the focus.
    PrivateXServer::press(*mainWindow, "space");
    const QDeadlineTimer deadline(waitMs);
    while (!serverPlaysAStream(sound) && !deadline.hasExpired()) QTest::qSleep(100);
    QVERIFY2(serverPlaysAStream(sound), "the start did not play");
    QVERIFY2(!display.findWindow(false), "the start failed");

    // Stop leaves nothing playing, as asked; Start cannot play without a server.
    sound.kill();
    PrivateXServer::press(*mainWindow, "space");
    QTest::qSleep(500);
    QVERIFY2(!display.findWindow(false), "the stop failed");
    PrivateXServer::press(*mainWindow, "space");
    const auto startMessage = display.waitForWindow(false);
    QVERIFY2(startMessage, "the failed start showed no message");
    PrivateXServer::press(*startMessage, "Return");

    display.askToClose(*mainWindow);

    QVERIFY2(program.waitForFinished(waitMs), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestFaultsProgram)
#include "tst_faults_program.moc"
