// Records the test sink's monitor as PipeWire's own capture stream does, in
// the graph's period, noting when each period reached the data thread. Beside
// the PulseAudio recorder it shows what the recorder's own path adds: a
// capture through PipeWire's PulseAudio service hears the sink a period later.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/TimedRecording.h"

struct pw_thread_loop;
struct pw_stream;

class NativeMonitorRecorder {
public:
    using Clock = TimedRecording::Clock;

    NativeMonitorRecorder() = default;
    ~NativeMonitorRecorder();
    NativeMonitorRecorder(const NativeMonitorRecorder&) = delete;
    NativeMonitorRecorder& operator=(const NativeMonitorRecorder&) = delete;

    // Connects to the monitor and begins once its first period arrives;
    // false with a reason on failure.
    bool start(std::string& error);
    std::vector<std::uint8_t> stop();
    // When the recording's byte at index had reached us, had it come on its
    // own rather than in a period with those after it; valid after stop.
    Clock::time_point arrivalOf(std::size_t index) const;

    // Takes the capture stream's period, on its data thread.
    void processPeriod();

private:
    pw_thread_loop* loop_ = nullptr;
    pw_stream* stream_ = nullptr;
    mutable std::mutex recordingLock_;  // guards recording_ while the stream records
    TimedRecording recording_;
};
