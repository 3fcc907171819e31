#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "support/PrivateXServer.h"
#include "support/PulseServers.h"

// The program itself under a window manager (openbox on Xvfb), as a user
// meets it: the desktop finds the menu entry by the windows' class, every
// window shows the program's icon, both windows open centred by their
// outer size and comes back from being minimised when "About" is clicked.

using xtest::waitMs;

namespace {

// Points in the main window and the About window where the user clicks.
const QPoint aboutButton(8 + 36, 528 + 12);
const QPoint webAddress(80 + 40, 111 + 10);

// The icon's pictures, up to sizes that stay sharp on a screen scaled to 200 % and beyond.
const QList<QSize> iconPictures{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};

// The sizes in a _NET_WM_ICON property: width, height, then the pixels, per picture.
QList<QSize> iconSizes(const std::vector<long>& icon) {
    QList<QSize> sizes;
    for (size_t at = 0; at + 2 <= icon.size();) {
        const QSize size(static_cast<int>(icon[at]), static_cast<int>(icon[at + 1]));
        sizes << size;
        at += 2 + static_cast<size_t>(size.width() * size.height());
    }
    return sizes;
}

QPoint centredOn(QSize screen, QSize outer) {
    return {(screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2};
}

}  // namespace

class TestDesktopX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowsNameTheMenuEntryAndShowTheIcon();
    void mainWindowOpensCentredByItsOuterSize();
    void aboutOpensCentredByItsOuterSize();
    void aboutComesBackFromMinimisedWhenClicked();
    void messageBoxShowsTheIcon();

private:
    std::optional<unsigned long> waitForAbout() const;
    long windowState(unsigned long window) const;
    bool waitUntil(const std::function<bool()>& condition) const;

    std::unique_ptr<PrivateXServer> display;
    std::unique_ptr<ThrowawayServer> sound;
    QTemporaryDir emptyPath;
    QProcess program;
    unsigned long mainWindow = 0;
};

bool TestDesktopX11::waitUntil(const std::function<bool()>& condition) const {
    const QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        if (condition()) return true;
        QTest::qSleep(100);
    }
    return false;
}

std::optional<unsigned long> TestDesktopX11::waitForAbout() const {
    std::optional<unsigned long> found;
    waitUntil([&] {
        const auto windows = display->windowsTitled("^About$");
        if (!windows.empty()) found = windows.front();
        return found.has_value();
    });
    return found;
}

// 1 normal, 3 minimised, as the window manager records it in WM_STATE.
long TestDesktopX11::windowState(unsigned long window) const {
    const std::vector<long> state = display->cardinals(window, "WM_STATE");
    return state.empty() ? 0 : state.front();
}

void TestDesktopX11::initTestCase() {
#if defined(__SANITIZE_THREAD__)
    QSKIP(
        "under ThreadSanitizer the program stops at start on races inside the X11 and GLib "
        "libraries, which are not instrumented");
#endif
    display = std::make_unique<PrivateXServer>();
    QVERIFY2(display->answers(), "Xvfb did not start");
    QVERIFY2(display->startWindowManager(), "openbox does not manage the screen");
    sound = std::make_unique<ThrowawayServer>();
    QVERIFY2(sound->answers(), "a throwaway sound server did not start");
    qputenv("DISPLAY", display->name());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("PULSE_SERVER", sound->address());
    environment.insert("PIPEWIRE_REMOTE", sound->pipeWireSocket());
    // No opener for links and no mixer: a click on the web address fails.
    environment.insert("PATH", emptyPath.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(VELTRANE_PROGRAM, {});
    QVERIFY(program.waitForStarted());
    const auto window = display->waitForWindow(true);
    QVERIFY2(window, "the main window did not show");
    mainWindow = *window;
}

void TestDesktopX11::cleanupTestCase() {
    if (program.state() == QProcess::NotRunning) return;
    display->askToClose(mainWindow);
    QVERIFY2(program.waitForFinished(waitMs), "the program did not end");
    QCOMPARE(program.exitCode(), 0);
}

void TestDesktopX11::windowsNameTheMenuEntryAndShowTheIcon() {
    const QSettings entry(VELTRANE_DESKTOP_FILE, QSettings::IniFormat);
    const QString startupClass = entry.value("Desktop Entry/StartupWMClass").toString();
    QVERIFY(!startupClass.isEmpty());
    QCOMPARE(display->windowClass(mainWindow), startupClass);
    QCOMPARE(iconSizes(display->cardinals(mainWindow, "_NET_WM_ICON")), iconPictures);
}

// The desktop's centre, by the window's outer size as for the About window.
void TestDesktopX11::mainWindowOpensCentredByItsOuterSize() {
    QVERIFY(
        waitUntil([&] { return !display->cardinals(mainWindow, "_NET_FRAME_EXTENTS").empty(); }));
    const QRect outer = display->outerGeometry(mainWindow);
    QVERIFY2(outer.height() > 566, "openbox gave the main window no title bar");
    QTRY_COMPARE_WITH_TIMEOUT(display->outerGeometry(mainWindow).topLeft(),
                              centredOn(display->screenSize(), outer.size()), waitMs);
}

void TestDesktopX11::aboutOpensCentredByItsOuterSize() {
    PrivateXServer::click(mainWindow, aboutButton);
    const auto about = waitForAbout();
    QVERIFY2(about, "the About window did not show");
    QVERIFY(waitUntil([&] { return !display->cardinals(*about, "_NET_FRAME_EXTENTS").empty(); }));
    const QRect outer = display->outerGeometry(*about);
    QVERIFY2(outer.height() > 180, "openbox gave the About window no title bar");
    QTRY_COMPARE_WITH_TIMEOUT(display->outerGeometry(*about).topLeft(),
                              centredOn(display->screenSize(), outer.size()), waitMs);
    QCOMPARE(display->windowClass(*about), display->windowClass(mainWindow));
    QCOMPARE(iconSizes(display->cardinals(*about, "_NET_WM_ICON")), iconPictures);

    // Closed with its OK button, which has the focus, and opened again.
    PrivateXServer::press(*about, "Return");
    QVERIFY(waitUntil([&] { return display->windowsTitled("^About$").empty(); }));
    PrivateXServer::click(mainWindow, aboutButton);
    const auto again = waitForAbout();
    QVERIFY2(again, "the About window did not show again");
    QTRY_COMPARE_WITH_TIMEOUT(display->outerGeometry(*again).topLeft(),
                              centredOn(display->screenSize(), outer.size()), waitMs);
}

void TestDesktopX11::aboutComesBackFromMinimisedWhenClicked() {
    const auto about = waitForAbout();
    QVERIFY2(about, "the About window is not open");
    const QPoint place = display->outerGeometry(*about).topLeft();
    xtest::run("xdotool", {"windowminimize", QString::number(*about)});
    QVERIFY2(waitUntil([&] { return windowState(*about) == IconicState; }),
             "openbox did not minimise the About window");

    PrivateXServer::click(mainWindow, aboutButton);
    QVERIFY2(waitUntil([&] { return windowState(*about) == NormalState; }),
             "the About window stayed minimised");
    const auto active = [&] {
        const std::vector<long> window = display->cardinals(display->root(), "_NET_ACTIVE_WINDOW");
        return !window.empty() && static_cast<unsigned long>(window.front()) == *about;
    };
    QVERIFY2(waitUntil(active), "the About window did not come to the front");
    // openbox animates the way back from the task bar; the window ends where it was.
    QTRY_COMPARE_WITH_TIMEOUT(display->outerGeometry(*about).topLeft(), place, waitMs);
}

void TestDesktopX11::messageBoxShowsTheIcon() {
    const auto about = waitForAbout();
    QVERIFY2(about, "the About window is not open");
    PrivateXServer::click(*about, webAddress);
    const auto message = display->waitForWindow(false);
    QVERIFY2(message, "no message said that no web browser could start");
    QCOMPARE(iconSizes(display->cardinals(*message, "_NET_WM_ICON")), iconPictures);
    PrivateXServer::press(*message, "Return");
    QVERIFY(waitUntil([&] { return !display->findWindow(false); }));
}

QTEST_GUILESS_MAIN(TestDesktopX11)
#include "tst_desktop_x11.moc"
