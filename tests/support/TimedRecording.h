// The bytes a recorder of the test sink's monitor took, U8 stereo at 44100
// Hz, and when each piece of them reached it, so that the moment each byte
// was played can be told from its place in its piece. The recorder guards it
// while its own thread appends.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class TimedRecording {
public:
    using Clock = std::chrono::steady_clock;

    void append(const std::uint8_t* piece, std::size_t size, Clock::time_point arrival) {
        bytes_.insert(bytes_.end(), piece, piece + size);
        arrivals_.emplace_back(bytes_.size(), arrival);
    }
    void clear() {
        bytes_.clear();
        arrivals_.clear();
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t pieces() const { return arrivals_.size(); }

    // When the byte at index had reached the recorder, had it come on its own
    // rather than in a piece with those after it.
    Clock::time_point arrivalOf(std::size_t index) const {
        const auto piece = std::upper_bound(
            arrivals_.begin(), arrivals_.end(), index,
            [](std::size_t wanted, const auto& arrival) { return wanted < arrival.first; });
        if (piece == arrivals_.end()) return Clock::time_point::max();
        // The piece's bytes were played one after another up to its last one.
        return piece->second - playingTimeOf(piece->first - 1 - index);
    }

    // When the byte at index would have reached the recorder had every piece
    // come as promptly as the promptest one did.
    Clock::time_point promptArrivalOf(std::size_t index) const {
        auto promptestStart = Clock::time_point::max();
        for (const auto& [end, arrival] : arrivals_) {
            promptestStart = std::min(promptestStart, arrival - playingTimeOf(end));
        }
        if (promptestStart == Clock::time_point::max()) return promptestStart;
        return promptestStart + playingTimeOf(index);
    }

private:
    static Clock::duration playingTimeOf(std::size_t bytes) {
        constexpr double bytesPerSecond = 88200.0;
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond));
    }

    std::vector<std::uint8_t> bytes_;
    std::vector<std::pair<std::size_t, Clock::time_point>> arrivals_;  // end of each piece
};
