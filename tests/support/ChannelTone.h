// Whether one channel of ToneBuffer holds exactly the tone that given settings
// fill in. The buffer is left as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ToneBuffer.h"

inline bool ChannelHolds(double frequency, int amplitude, double phase, std::uint8_t offset) {
    if (ToneBuffer == nullptr) return false;
    std::vector<std::uint8_t> held(ToneBufferSize);
    for (std::size_t i = 0; i < ToneBufferSize; ++i) held[i] = ReadToneByte(ToneBuffer, i);
    FillChannel(frequency, static_cast<std::int8_t>(amplitude), phase, offset);
    bool same = true;
    for (std::size_t i = 0; i < ToneBufferSize; ++i) {
        same = same && ReadToneByte(ToneBuffer, i) == held[i];
        WriteToneByte(ToneBuffer, i, held[i]);
    }
    return same;
}
