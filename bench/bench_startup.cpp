// How long a user waits for the window: from the fork of a new process to the
// main window's first paint, and the resident memory once it stands. Each
// round starts a fresh process that loads the libraries and builds the
// windows exactly as the program's entry does. Run it with the private sound
// server of scripts/lib/pulse-server.sh (without one the program shows
// message boxes first) and, for the real window system, under an X server.
#include <sys/wait.h>
#include <unistd.h>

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

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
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

// What the program's entry does, with the first paint watched; the resident
// memory is read once the window has settled.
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
    RunEventsFor(settleMs);
    std::printf("%.1f %ld\n", firstPaint.paintedAfterMs, residentKilobytes());
    FormAbout = nullptr;
    MForm = nullptr;
    return 0;
}

struct Round {
    double paintedAfterMs;
    long residentKilobytes;
};

// Forks, and the child executes this program anew with the fork's time, so
// that loading the program and its libraries counts too.
bool runRound(const char* self, Round& round) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const std::string forkedAt = std::to_string(monotonicMs());
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl(self, self, forkedAt.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char line[128] = {};
    FILE* output = fdopen(pipeEnds[0], "r");
    const bool read = output != nullptr && std::fgets(line, sizeof line, output) != nullptr;
    if (output != nullptr) std::fclose(output);
    int status = 0;
    waitpid(child, &status, 0);
    return read &&
           std::sscanf(line, "%lf %ld", &round.paintedAfterMs, &round.residentKilobytes) == 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2) return runWindow(argc, argv, std::atof(argv[1]));
    std::vector<double> times;
    long resident = 0;
    for (int i = 0; i < rounds; ++i) {
        Round round{};
        if (!runRound("/proc/self/exe", round)) {
            std::fprintf(stderr, "The window did not come up.\n");
            return 1;
        }
        times.push_back(round.paintedAfterMs);
        resident = std::max(resident, round.residentKilobytes);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "process start to the window first painted: median %6.1f ms  worst %6.1f ms (of %d)\n",
        times[times.size() / 2], times.back(), rounds);
    std::printf("resident memory %d ms after the first paint: %.1f MB (the most of %d)\n", settleMs,
                static_cast<double>(resident) / 1024.0, rounds);
    return 0;
}
