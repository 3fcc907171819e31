// How long a user waits for the window, and the program's resident memory
// once it stands. From the fork of a new process to the main window's first
// paint: each round starts a fresh process that loads the libraries and builds
// the windows exactly as the program's entry does. The program itself, seen
// from outside: the fork to the map of its window, which comes just before the
// first paint. Run it under an X server with the private sound server of
// scripts/lib/private-sound.sh (without one the program shows message boxes).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <QByteArray>
#include <QEvent>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "bench/RunEvents.h"
#include "ui/About.h"
#include "ui/Main.h"

namespace {

constexpr int rounds = 10;
constexpr int settleMs = 500;

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

long residentKilobytes(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// Notes how long after the fork the watched window first painted, and ends
// the event loop that waits for it.
class FirstPaint : public QObject {
public:
    FirstPaint(double forkedAtMs, QEventLoop& waiting)
        : forkedAtMs_(forkedAtMs), waiting_(waiting) {}

    double paintedAfterMs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedAfterMs < 0) {
            paintedAfterMs = monotonicMs() - forkedAtMs_;
            waiting_.quit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    double forkedAtMs_;
    QEventLoop& waiting_;
};

// What the program's entry does, with the first paint watched.
int runWindow(int argc, char* argv[], double forkedAtMs) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    TMForm mainWindow;
    MForm = &mainWindow;
    TFormAbout formAbout;
    FormAbout = &formAbout;
    QEventLoop waitingForPaint;
    FirstPaint firstPaint(forkedAtMs, waitingForPaint);
    mainWindow.installEventFilter(&firstPaint);
    mainWindow.show();
    waitingForPaint.exec();
    // In the C locale whatever the desktop's language, as the parent reads it with atof.
    std::printf("%s\n", QByteArray::number(firstPaint.paintedAfterMs, 'f', 1).constData());
    FormAbout = nullptr;
    MForm = nullptr;
    return 0;
}

// Forks, and the child executes this program anew with the fork's time, so
// that loading the program and its libraries counts too.
double msUntilFirstPaint() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const std::string forkedAt = std::to_string(monotonicMs());
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/proc/self/exe", "bench_startup", forkedAt.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char line[64] = {};
    FILE* output = fdopen(pipeEnds[0], "r");
    const bool read = output != nullptr && std::fgets(line, sizeof line, output) != nullptr;
    if (output != nullptr) std::fclose(output);
    waitpid(child, nullptr, 0);
    return read ? std::atof(line) : -1;
}

// Drops the events of windows that came before, the previous round's among them.
void dropPendingEvents(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
}

// Waits up to timeoutMs for the first window mapped on the screen.
bool waitForMap(xcb_connection_t* connection, double timeoutMs) {
    const double deadline = monotonicMs() + timeoutMs;
    pollfd x{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (monotonicMs() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped) return true;
        }
        if (xcb_connection_has_error(connection) != 0) return false;
        poll(&x, 1, 10);
    }
    return false;
}

struct ProgramRound {
    double mappedAfterMs = -1;
    long residentKilobytes = -1;
};

// Starts the program itself and watches the screen for its window; with the
// sound server there, the first window it maps is the main window.
ProgramRound runProgram(xcb_connection_t* connection) {
    ProgramRound round;
    dropPendingEvents(connection);
    const double forkedAt = monotonicMs();
    const pid_t child = fork();
    if (child == 0) {
        execl(VELTRANE_PROGRAM, VELTRANE_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (waitForMap(connection, 10000)) {
        round.mappedAfterMs = monotonicMs() - forkedAt;
        timespec settle{0, settleMs * 1000000L};
        nanosleep(&settle, nullptr);
        round.residentKilobytes = residentKilobytes(child);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return round;
}

void printTimes(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-46s median %6.1f ms  worst %6.1f ms (of %zu)\n", what, times[times.size() / 2],
                times.back(), times.size());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2) return runWindow(argc, argv, std::atof(argv[1]));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "No X server to start the window on.\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);

    std::vector<double> paintTimes;
    std::vector<double> mapTimes;
    long resident = 0;
    for (int i = 0; i < rounds; ++i) {
        const double paintedAfterMs = msUntilFirstPaint();
        const ProgramRound program = runProgram(connection);
        if (paintedAfterMs < 0 || program.mappedAfterMs < 0) {
            std::fprintf(stderr, "The window did not come up.\n");
            xcb_disconnect(connection);
            return 1;
        }
        paintTimes.push_back(paintedAfterMs);
        mapTimes.push_back(program.mappedAfterMs);
        resident = std::max(resident, program.residentKilobytes);
    }
    xcb_disconnect(connection);
    printTimes("process start to the window first painted:", paintTimes);
    printTimes("the program: process start to its window mapped:", mapTimes);
    std::printf("the program's resident memory %d ms after the map: %.1f MB (the most of %d)\n",
                settleMs, static_cast<double>(resident) / 1024.0, rounds);
    return 0;
}
