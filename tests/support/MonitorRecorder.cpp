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
constexpr double bytesPerSecond = 88200.0;

MonitorRecorder::Clock::duration playingTimeOf(std::size_t bytes) {
    return std::chrono::duration_cast<MonitorRecorder::Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond));
}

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
    bytes_.clear();
    arrivals_.clear();
    thread_ = std::jthread([this](const std::stop_token& stopping) { record(stopping); });
    return true;
}

std::vector<std::uint8_t> MonitorRecorder::soFar() const {
    const std::lock_guard lock(recording_);
    return bytes_;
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
    return bytes_;
}

MonitorRecorder::Clock::time_point MonitorRecorder::arrivalOf(std::size_t index) const {
    const auto piece = std::upper_bound(
        arrivals_.begin(), arrivals_.end(), index,
        [](std::size_t wanted, const auto& arrival) { return wanted < arrival.first; });
    if (piece == arrivals_.end()) return Clock::time_point::max();
    // The piece's bytes were played one after another up to its last one.
    return piece->second - playingTimeOf(piece->first - 1 - index);
}

MonitorRecorder::Clock::time_point MonitorRecorder::promptArrivalOf(std::size_t index) const {
    auto promptestStart = Clock::time_point::max();
    for (const auto& [end, arrival] : arrivals_) {
        promptestStart = std::min(promptestStart, arrival - playingTimeOf(end));
    }
    if (promptestStart == Clock::time_point::max()) return promptestStart;
    return promptestStart + playingTimeOf(index);
}

void MonitorRecorder::record(const std::stop_token& stopping) {
    std::array<std::uint8_t, pieceSize> piece{};
    while (!stopping.stop_requested()) {
        if (pa_simple_read(connection_, piece.data(), piece.size(), nullptr) < 0) return;
        const std::lock_guard lock(recording_);
        bytes_.insert(bytes_.end(), piece.begin(), piece.end());
        arrivals_.emplace_back(bytes_.size(), Clock::now());
    }
}
