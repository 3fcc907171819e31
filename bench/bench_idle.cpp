// What the program costs while it plays untouched: the window as the
// program's entry builds it, Start clicked, then the CPU time of the whole
// process (every thread, the sound stream's too) over ten seconds, as a share
// of one core, and beside it what the private server's processes spent
// meanwhile: on PipeWire a stream of its own wakes the program every period,
// while through the PulseAudio service that service takes those wakeups and
// the program fills larger pieces less often. Run it with the private sound server of
// scripts/lib/private-sound.sh and, for the real window system, under an X server.
#include <sys/resource.h>

#include <unistd.h>

#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// The CPU seconds that a process has spent, from /proc; 0 for one that is gone.
double cpuSecondsOf(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(line.substr(nameEnd + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
    if (values.size() < 13) return 0;
    const double ticks = std::stod(values[11]) + std::stod(values[12]);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The private server's processes that scripts/lib/sound-server notes: the
// server clients talk to and, on PipeWire, its PulseAudio service.
struct ServerProcess {
    const char* name;
    std::string pid;
    double cpuAtStart = 0;
};

std::vector<ServerProcess> serverProcesses() {
    std::vector<ServerProcess> processes;
    const char* folder = std::getenv("VELTRANE_SOUND_SERVER");
    if (folder == nullptr) return processes;
    for (const auto& [name, file] : {std::pair{"the server", "/server.pid"},
                                     std::pair{"its PulseAudio service", "/service.pid"}}) {
        std::ifstream pidFile(std::string(folder) + file);
        std::string pid;
        if (pidFile >> pid) processes.push_back({name, pid, cpuSecondsOf(pid)});
    }
    return processes;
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

    std::vector<ServerProcess> servers = serverProcesses();
    const double cpuAtStart = cpuSeconds();
    const Clock::time_point wallAtStart = Clock::now();
    RunEventsFor(playingMs);
    const double cpu = cpuSeconds() - cpuAtStart;
    const double wall = std::chrono::duration<double>(Clock::now() - wallAtStart).count();
    const bool playing = mainWindow.ui.StartButton->text() == QLatin1String("Stop");
    std::printf("playing untouched for %.1f s%s: %.3f s of CPU, %.2f %% of one core\n", wall,
                playing ? "" : " (the device did NOT start)", cpu, 100.0 * cpu / wall);
    for (const ServerProcess& server : servers) {
        const double spent = cpuSecondsOf(server.pid) - server.cpuAtStart;
        std::printf("  meanwhile %s: %.3f s of CPU, %.2f %% of one core\n", server.name, spent,
                    100.0 * spent / wall);
    }
    mainWindow.close();
    MForm = nullptr;
    return playing ? 0 : 1;
}
