// What the program costs while it plays untouched: the window as the
// program's entry builds it, Start clicked, then the CPU time of the whole
// process (every thread, the sound stream's too) over ten seconds, as a share
// of one core. Run it with the private sound server of
// scripts/lib/private-sound.sh and, for the real window system, under an X server.
#include <sys/resource.h>

#include <QPushButton>
#include <chrono>
#include <cstdio>

#include "app/Application.h"
#include "bench/RunEvents.h"
#include "ui/Main.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int playingMs = 10000;
// The window's first paints and the stream's start are not part of playing.
constexpr int settleMs = 1000;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    TMForm mainWindow;
    MForm = &mainWindow;
    mainWindow.show();
    RunEventsFor(settleMs);
    mainWindow.ui.StartButton->click();
    RunEventsFor(settleMs);

    const double cpuAtStart = cpuSeconds();
    const Clock::time_point wallAtStart = Clock::now();
    RunEventsFor(playingMs);
    const double cpu = cpuSeconds() - cpuAtStart;
    const double wall = std::chrono::duration<double>(Clock::now() - wallAtStart).count();
    const bool playing = mainWindow.ui.StartButton->text() == QLatin1String("Stop");
    std::printf("playing untouched for %.1f s%s: %.3f s of CPU, %.2f %% of one core\n", wall,
                playing ? "" : " (the device did NOT start)", cpu, 100.0 * cpu / wall);
    mainWindow.close();
    MForm = nullptr;
    return playing ? 0 : 1;
}
