// The tone fill written the straightforward way, one extended-precision
// cosine per sample: what the fast FillChannel must reproduce byte for byte.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/ToneBuffer.h"

namespace reference {

// The angle's increase from one byte of a channel to the next.
inline double stepOf(double frequency) {
    const long double inverseRate = 1.0L / 44100.0L;
    return static_cast<double>(static_cast<long double>(frequency) * 3.1416 * inverseRate);
}

inline double angleOf(std::size_t index, double frequency, double phase) {
    return static_cast<double>(static_cast<long double>(index) * stepOf(frequency) +
                               static_cast<long double>(phase));
}

// The level before its truncation to a byte.
inline long double valueOf(double angle, std::int8_t amplitude) {
    return cosl(angle) * amplitude + 127.0L;
}

// Only for finite angles: the conversion of a NaN to int is undefined.
inline std::uint8_t byteOf(double angle, std::int8_t amplitude) {
    return static_cast<std::uint8_t>(static_cast<int>(valueOf(angle, amplitude)));
}

// Rewrites channel channelOffset of a ToneBufferSize-byte buffer.
inline void fillChannel(std::uint8_t* buffer, double frequency, std::int8_t amplitude, double phase,
                        std::uint8_t channelOffset) {
    for (std::size_t i = channelOffset; i < channelOffset + ToneBufferSize; i += 2)
        buffer[i] = byteOf(angleOf(i, frequency, phase), amplitude);
}

}  // namespace reference
