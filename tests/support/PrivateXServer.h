// A private X server (Xvfb) for tests that run the program itself, with a
// window manager (openbox) when the test asks for one, and small readers of
// what the X server knows of the program's windows. Both servers stop when
// the object goes, also when the test fails.
#pragma once

#include <QDeadlineTimer>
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
    // scripts/lib/private-x, which writes the display's number once it listens.
    explicit PrivateXServer(QSize screen = {1024, 768}) {
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start(VELTRANE_PRIVATE_X_SCRIPT,
                      {QString("%1x%2").arg(screen.width()).arg(screen.height())});
        const QDeadlineTimer deadline(xtest::waitMs);
        while (!server_.canReadLine() && server_.waitForReadyRead(deadline.remainingTime())) {
        }
        if (!server_.canReadLine()) return;
        name_ = ":" + server_.readLine().trimmed();
        display_ = XOpenDisplay(name_.constData());
        // A window that has gone by the time it is read is no reason to end
        // the test: the read finds nothing.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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

    // Starts openbox and waits until it manages the screen.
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
            if (windowManagerName() == "Openbox") return true;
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
        std::vector<long> values;
        readProperty(window, property, 32, [&](const unsigned char* data, unsigned long count) {
            const auto* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        });
        return values;
    }

    // A property of text in UTF-8; empty when unset.
    QString text(unsigned long window, const char* property) const {
        QString value;
        readProperty(window, property, 8, [&](const unsigned char* data, unsigned long count) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
        });
        return value;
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
    // The name of the window manager that runs, as a live one shows it: the
    // root names a window of its own, which names itself again and carries
    // the manager's name. Empty while none does.
    QString windowManagerName() const {
        const std::vector<long> named = cardinals(root(), "_NET_SUPPORTING_WM_CHECK");
        if (named.size() != 1) return {};
        const auto own = static_cast<unsigned long>(named.front());
        if (cardinals(own, "_NET_SUPPORTING_WM_CHECK") != named) return {};
        return text(own, "_NET_WM_NAME");
    }

    // Hands the property's items to take(data, count) when it is set in that format.
    template <typename Take>
    void readProperty(unsigned long window, const char* property, int wantedFormat,
                      Take take) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom atom = XInternAtom(display_, property, False);
        if (XGetWindowProperty(display_, window, atom, 0, 1 << 20, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success)
            return;
        if (data != nullptr && format == wantedFormat) take(data, count);
        if (data != nullptr) XFree(data);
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
