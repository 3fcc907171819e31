// Records what the test sink plays, from its monitor source, as U8 stereo at
// 44100 Hz, on a thread of its own, noting when each piece arrived.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TimedRecording.h"

struct pa_simple;

class MonitorRecorder {
public:
    using Clock = TimedRecording::Clock;

    MonitorRecorder() = default;
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Connects to the monitor and begins once its bytes arrive as they are
    // played, which can take a few seconds; false with a reason on failure.
    bool start(std::string& error);
    // What has been recorded so far, while the recording goes on.
    std::vector<std::uint8_t> soFar() const;
    // Ends the recording and returns what was recorded.
    std::vector<std::uint8_t> stop();
    // When the recording's byte at index had reached us, had it come on its
    // own rather than in a piece with those after it; valid after stop.
    Clock::time_point arrivalOf(std::size_t index) const;
    // When the byte at index would have reached us had every piece come as
    // promptly as the promptest one did; valid after stop. The sink plays at
    // a steady pace, so this is no later than the byte was played plus that
    // piece's delay, however late the other pieces were read on a busy
    // machine.
    Clock::time_point promptArrivalOf(std::size_t index) const;

private:
    bool catchUp(std::string& error);
    void record(const std::stop_token& stopping);

    pa_simple* connection_ = nullptr;
    std::jthread thread_;
    mutable std::mutex recordingLock_;  // guards recording_ while the thread records
    TimedRecording recording_;
};
