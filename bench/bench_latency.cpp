// How soon the sound follows the program: the buffer sizes and the latency
// that the server grants the stream, and the time from a start, from a fill
// during playback and from a stop to the first changed byte at the sink's
// monitor. Run it with the private server of scripts/lib/pulse-server.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/PulseWaveOut.h"
#include "engine/ToneBuffer.h"
#include "support/MonitorRecorder.h"

namespace {

using namespace std::chrono_literals;
using Clock = MonitorRecorder::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int rounds = 10;
constexpr double bytesPerMs = 88.2;
constexpr std::uint8_t silentByte = 0x80;
// Constant tones (frequency 0), so that the first changed byte is plain to see.
constexpr std::int8_t firstAmplitude = 100;  // gives 227
constexpr std::int8_t secondAmplitude = 50;  // gives 177

struct Device {
    HWAVEOUT handle = nullptr;
    WAVEHDR header{};
};

bool openDevice(Device& device) {
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 88200, 2, 8, 0};
    if (waveOutOpen(&device.handle, WAVE_MAPPER, &format, 0, 0, 0) != MMSYSERR_NOERROR) {
        return false;
    }
    device.header.lpData = ToneBuffer;
    device.header.dwBufferLength = ToneBufferSize;
    device.header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    device.header.dwLoops = 0xFFFFFFFFu;
    return waveOutPrepareHeader(device.handle, &device.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

void start(Device& device) {
    waveOutReset(device.handle);
    waveOutWrite(device.handle, &device.header, sizeof(WAVEHDR));
}

// Ms from the action to the arrival of the first frame that heard says is
// the changed sound; negative when it never came.
double msUntilHeard(const std::function<void()>& action,
                    const std::function<bool(const std::uint8_t* frame)>& heard) {
    MonitorRecorder recorder;
    std::string error;
    if (!recorder.start(error)) {
        std::fprintf(stderr, "Cannot record the monitor: %s\n", error.c_str());
        return -1;
    }
    const Clock::time_point acted = Clock::now();
    action();
    std::this_thread::sleep_for(300ms);
    const std::vector<std::uint8_t> recording = recorder.stop();
    for (std::size_t i = 0; i + 1 < recording.size(); i += 2) {
        if (heard(&recording[i])) return Milliseconds(recorder.arrivalOf(i) - acted).count();
    }
    return -1;
}

void printTimes(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-36s median %6.1f ms  min %6.1f ms  max %6.1f ms\n", what,
                times[times.size() / 2], times.front(), times.back());
}

void printGrantedTiming(HWAVEOUT handle) {
    PulseStreamTiming timing{};
    if (QueryPulseStreamTiming(handle, &timing) != MMSYSERR_NOERROR) {
        std::printf("The server did not say what it granted.\n");
        return;
    }
    std::printf(
        "granted: target length %u bytes (%.1f ms), prebuffer %u, minimum request %u, "
        "maximum length %u\n",
        timing.targetLength, timing.targetLength / bytesPerMs, timing.preBuffer,
        timing.minimumRequest, timing.maxLength);
    std::printf("latency while playing: %.1f ms\n",
                static_cast<double>(timing.latencyUsec) / 1000.0);
}

}  // namespace

int main() {
    Device device;
    if (!AllocateToneBuffer() || !openDevice(device)) {
        std::fprintf(stderr, "Cannot open the device (is the private server running?)\n");
        return 1;
    }
    std::vector<double> startTimes, fillTimes, fillDurations, stopTimes;
    for (int round = 0; round < rounds; ++round) {
        FillChannel(0.0, firstAmplitude, 0.0, 0);
        FillChannel(0.0, firstAmplitude, 0.0, 1);
        const std::uint8_t firstLevel = ReadToneByte(ToneBuffer, 0);
        startTimes.push_back(
            msUntilHeard([&] { start(device); },
                         [&](const std::uint8_t* frame) { return frame[0] == firstLevel; }));
        if (round == 0) printGrantedTiming(device.handle);

        const auto fill = [&] {
            const Clock::time_point begun = Clock::now();
            FillChannel(0.0, secondAmplitude, 0.0, 0);
            fillDurations.push_back(Milliseconds(Clock::now() - begun).count());
        };
        const std::uint8_t secondLevel = 127 + secondAmplitude;
        fillTimes.push_back(
            msUntilHeard(fill, [&](const std::uint8_t* frame) { return frame[0] == secondLevel; }));

        stopTimes.push_back(msUntilHeard([&] { waveOutReset(device.handle); },
                                         [](const std::uint8_t* frame) {
                                             return frame[0] == silentByte &&
                                                    frame[1] == silentByte;
                                         }));
    }
    std::printf("over %d rounds, as the monitor delivered it (in pieces of 2 ms):\n", rounds);
    printTimes("start to sound", startTimes);
    printTimes("fill to its sound, fill included", fillTimes);
    printTimes("  the fill itself", fillDurations);
    printTimes("stop to silence", stopTimes);
    waveOutClose(device.handle);
    ReleaseToneBuffer();
    return 0;
}
