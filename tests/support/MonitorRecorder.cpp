#include "support/MonitorRecorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace {

// The monitor of the null sink that the test run's private server offers.
constexpr const char* monitorSource = "veltrane_test.monitor";
// Pieces of 10 ms; the time of a byte within its piece is told from its
// place in it (arrivalOf). The private PipeWire graph keeps a period of its
// own (scripts/lib/sound-server), so that this recorder's short pieces do
// not set how often the whole graph must run.
constexpr std::size_t pieceSize = 882;
// A sink that had no listener may deliver its monitor's first bytes only
// after the long block it rendered while idle has passed, up to two seconds.
constexpr auto firstPieceTimeout = std::chrono::seconds(4);
// A read that returns sooner than this came from a backlog, not from the
// sink as it plays now.
constexpr auto backlogRead = std::chrono::microseconds(500);

}  // namespace

// Reads until the pieces arrive as the sink plays them, so that the recording
// begins now and its arrival times mean something.
bool MonitorRecorder::catchUp(std::string& error) {
    std::array<std::uint8_t, pieceSize> piece{};
    const auto giveUp = Clock::now() + firstPieceTimeout;
    bool first = true;
    while (Clock::now() < giveUp) {
        const auto asked = Clock::now();
        int code = 0;
        if (pa_simple_read(connection_, piece.data(), piece.size(), &code) < 0) {
            error = pa_strerror(code);
            return false;
        }
        if (!first && Clock::now() - asked >= backlogRead) return true;
        first = false;
    }
    error = "the monitor delivers no steady stream";
    return false;
}

MonitorRecorder::~MonitorRecorder() { stop(); }

bool MonitorRecorder::start(std::string& error) {
    const pa_sample_spec spec{PA_SAMPLE_U8, 44100, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = pieceSize;
    int code = 0;
    connection_ = pa_simple_new(nullptr, "Veltrane tests", PA_STREAM_RECORD, monitorSource,
                                "Monitor", &spec, nullptr, &attributes, &code);
    if (connection_ == nullptr) {
        error = pa_strerror(code);
        return false;
    }
    if (!catchUp(error)) {
        stop();
        return false;
    }
    recording_.clear();
    thread_ = std::jthread([this](const std::stop_token& stopping) { record(stopping); });
    return true;
}

std::vector<std::uint8_t> MonitorRecorder::soFar() const {
    const std::lock_guard lock(recordingLock_);
    return recording_.bytes();
}

std::vector<std::uint8_t> MonitorRecorder::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (connection_ != nullptr) {
        pa_simple_free(connection_);
        connection_ = nullptr;
    }
    return recording_.bytes();
}

MonitorRecorder::Clock::time_point MonitorRecorder::arrivalOf(std::size_t index) const {
    return recording_.arrivalOf(index);
}

MonitorRecorder::Clock::time_point MonitorRecorder::promptArrivalOf(std::size_t index) const {
    return recording_.promptArrivalOf(index);
}

void MonitorRecorder::record(const std::stop_token& stopping) {
    std::array<std::uint8_t, pieceSize> piece{};
    while (!stopping.stop_requested()) {
        if (pa_simple_read(connection_, piece.data(), piece.size(), nullptr) < 0) return;
        const std::lock_guard lock(recordingLock_);
        recording_.append(piece.data(), piece.size(), Clock::now());
    }
}
