#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <optional>

#include <X11/Xlib.h>

#include "support/PulseServers.h"

// The program itself, as a user runs it on an X server (Xvfb) and drives it
// with the keyboard (xdotool): its sound server dies while it plays, and the
// window still closes with exit code 0 once the user has answered the
// message of the start that could not play. Without a window manager the test asks the window to
// close as one would, with the WM_DELETE_WINDOW message.

namespace {

constexpr int waitMs = 10'000;

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A private X server on the first free display number from 99 up.
class PrivateXServer {
public:
    PrivateXServer() {
        int number = 99;
        while (QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
               QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number))) {
            ++number;
        }
        name_ = QString(":%1").arg(number).toUtf8();
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start("Xvfb", {name_, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted()) return;
        const QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired() && display_ == nullptr) {
            display_ = XOpenDisplay(name_.constData());
            if (display_ == nullptr) QTest::qSleep(100);
        }
    }
    ~PrivateXServer() {
        if (display_ != nullptr) XCloseDisplay(display_);
        server_.kill();
        server_.waitForFinished();
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool answers() const { return display_ != nullptr; }
    const QByteArray& name() const { return name_; }

    // What a window manager sends when the user clicks the window's close button.
    void askToClose(unsigned long window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    // The visible windows titled as the program is; the main window is the
    // one of the layout's size, any other is a message box.
    std::optional<unsigned long> findWindow(bool mainWindow) const {
        const QStringList ids = run("xdotool", {"search", "--onlyvisible", "--name", "^Veltrane$"})
                                    .split('\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const bool ofLayoutSize =
                run("xdotool", {"getwindowgeometry", id}).contains("Geometry: 792x566");
            if (ofLayoutSize == mainWindow) return id.toULong();
        }
        return std::nullopt;
    }

    std::optional<unsigned long> waitForWindow(bool mainWindow) const {
        const QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired()) {
            if (const auto window = findWindow(mainWindow)) return window;
            QTest::qSleep(100);
        }
        return std::nullopt;
    }

    static void press(unsigned long window, const QString& key) {
        run("xdotool", {"windowfocus", "--sync", QString::number(window), "key", key});
    }

private:
    QByteArray name_;
    QProcess server_;
    Display* display_ = nullptr;
};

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
    QTest::qSleep(500);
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
