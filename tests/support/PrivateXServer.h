// A private X server (Xvfb) for tests that run the program itself, with a
// window manager (openbox) when the test asks for one, and small readers of
// what the X server knows of the program's windows. Both servers stop when
// the object goes, also when the test fails.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xtest {

constexpr int waitMs = 10'000;

inline QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace xtest

class PrivateXServer {
public:
    // Others run X servers on this machine too: the first display number from
    // 99 up that no running server holds and where Xvfb really starts. Xvfb
    // takes over a lock left by a server that died.
    explicit PrivateXServer(QSize screen = {1024, 768}) {
        for (int number = 99; number < 199 && display_ == nullptr; ++number) {
            if (!heldByARunningServer(number)) tryDisplay(number, screen);
        }
    }
    ~PrivateXServer() {
        stopProcess(windowManager_);
        if (display_ != nullptr) XCloseDisplay(display_);
        stopProcess(server_);
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool answers() const { return display_ != nullptr; }
    const QByteArray& name() const { return name_; }

    // Starts openbox and waits until it has taken over the screen.
    bool startWindowManager() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromUtf8(name_));
        environment.insert("HOME", home_.path());
        windowManager_.setProcessEnvironment(environment);
        windowManager_.setStandardOutputFile(QProcess::nullDevice());
        windowManager_.setStandardErrorFile(QProcess::nullDevice());
        windowManager_.start("openbox", {"--sm-disable"});
        if (!windowManager_.waitForStarted()) return false;
        const QDeadlineTimer deadline(xtest::waitMs);
        while (!deadline.hasExpired()) {
            if (!cardinals(root(), "_NET_SUPPORTING_WM_CHECK").empty()) return true;
            QTest::qSleep(100);
        }
        return false;
    }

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
        for (const unsigned long id : windowsTitled("^Veltrane$")) {
            const bool ofLayoutSize =
                xtest::run("xdotool", {"getwindowgeometry", QString::number(id)})
                    .contains("Geometry: 792x566");
            if (ofLayoutSize == mainWindow) return id;
        }
        return std::nullopt;
    }

    std::optional<unsigned long> waitForWindow(bool mainWindow) const {
        const QDeadlineTimer deadline(xtest::waitMs);
        while (!deadline.hasExpired()) {
            if (const auto window = findWindow(mainWindow)) return window;
            QTest::qSleep(100);
        }
        return std::nullopt;
    }

    std::vector<unsigned long> windowsTitled(const QString& pattern) const {
        std::vector<unsigned long> ids;
        const QStringList found =
            xtest::run("xdotool", {"search", "--onlyvisible", "--name", pattern})
                .split('\n', Qt::SkipEmptyParts);
        for (const QString& id : found) ids.push_back(id.toULong());
        return ids;
    }

    static void press(unsigned long window, const QString& key) {
        xtest::run("xdotool", {"windowfocus", "--sync", QString::number(window), "key", key});
    }

    // A left click at a point of the window's client area.
    static void click(unsigned long window, QPoint point) {
        xtest::run("xdotool",
                   {"mousemove", "--window", QString::number(window), QString::number(point.x()),
                    QString::number(point.y()), "click", "1"});
    }

    // A property of 32-bit items (cardinals, windows, atoms); empty when unset.
    std::vector<long> cardinals(unsigned long window, const char* property) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom atom = XInternAtom(display_, property, False);
        if (XGetWindowProperty(display_, window, atom, 0, 1 << 20, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success)
            return {};
        std::vector<long> values;
        if (data != nullptr && format == 32) {
            const auto* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        if (data != nullptr) XFree(data);
        return values;
    }

    // The window's class, the second half of WM_CLASS.
    QString windowClass(unsigned long window) const {
        XClassHint hint{};
        if (XGetClassHint(display_, window, &hint) == 0) return {};
        const QString name = QString::fromLatin1(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
        return name;
    }

    // The window as the user sees it: its frame's place and outer size, from
    // its client area and the frame extents the window manager gives it.
    QRect outerGeometry(unsigned long window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        std::vector<long> extents = cardinals(window, "_NET_FRAME_EXTENTS");
        extents.resize(4);
        const int left = static_cast<int>(extents[0]);
        const int right = static_cast<int>(extents[1]);
        const int top = static_cast<int>(extents[2]);
        const int bottom = static_cast<int>(extents[3]);
        return {x - left, y - top, attributes.width + left + right,
                attributes.height + top + bottom};
    }

    unsigned long root() const { return DefaultRootWindow(display_); }

    QSize screenSize() const {
        return {DisplayWidth(display_, DefaultScreen(display_)),
                DisplayHeight(display_, DefaultScreen(display_))};
    }

private:
    // The process id an X server writes into the display's lock; empty when unlocked.
    static QByteArray lockHolder(int number) {
        QFile lock(QString("/tmp/.X%1-lock").arg(number));
        if (!lock.open(QIODevice::ReadOnly)) return {};
        return lock.readAll().trimmed();
    }

    static bool heldByARunningServer(int number) {
        if (!QFile::exists(QString("/tmp/.X%1-lock").arg(number))) return false;
        const QByteArray pid = lockHolder(number);
        return pid.isEmpty() || QFile::exists("/proc/" + pid);
    }

    void tryDisplay(int number, QSize screen) {
        name_ = QString(":%1").arg(number).toUtf8();
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(QProcess::nullDevice());
        const QString size = QString("%1x%2x24").arg(screen.width()).arg(screen.height());
        server_.start("Xvfb", {name_, "-screen", "0", size, "-nolisten", "tcp"});
        if (!server_.waitForStarted()) return;
        const QDeadlineTimer deadline(xtest::waitMs);
        // Until the lock names this Xvfb, the display may still be another
        // test's, whose server took the number first and made this one give up.
        while (!deadline.hasExpired() && server_.state() == QProcess::Running) {
            if (lockHolder(number) == QByteArray::number(server_.processId()))
                display_ = XOpenDisplay(name_.constData());
            if (display_ != nullptr) return;
            QTest::qSleep(100);
        }
        stopProcess(server_);
    }

    // Asked to end first, so that Xvfb removes its lock and socket.
    static void stopProcess(QProcess& process) {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (process.waitForFinished(xtest::waitMs)) return;
        process.kill();
        process.waitForFinished();
    }

    QByteArray name_;
    QProcess server_;
    QProcess windowManager_;
    QTemporaryDir home_;
    Display* display_ = nullptr;
};
