// The one second of stereo sound that the wave device plays in an endless
// loop, and the fill that rewrites one channel of it as a cosine tone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ToneFormat.h"

inline constexpr std::size_t ToneBufferSize = ToneBytesPerSecond;
inline constexpr std::size_t ToneFrameCount = ToneBufferSize / ToneFrameSize;

// Null while the device is closed. The audio thread reads these bytes while
// the GUI thread rewrites them, without a lock, so every access goes through
// ReadToneByte / WriteToneByte, which are relaxed atomic byte moves.
extern std::uint8_t* ToneBuffer;

std::uint8_t ReadToneByte(const std::uint8_t* buffer, std::size_t index);
void WriteToneByte(std::uint8_t* buffer, std::size_t index, std::uint8_t value);

// Allocates ToneBuffer uninitialised; false (and no buffer) when memory is short.
bool AllocateToneBuffer();
void ReleaseToneBuffer();
// Forgets ToneBuffer without freeing it, for a device that may still be reading it.
void AbandonToneBuffer();

// Tests replace the allocation to see how the device copes with a failure.
using ToneBufferAllocation = std::uint8_t* (*)();
void SetToneBufferAllocation(ToneBufferAllocation allocation);

// Told on the filling thread after every fill, so that the sound backend can
// replace what it has queued ahead of playback with the new bytes.
using ToneBufferListener = void (*)();
void SetToneBufferListener(ToneBufferListener listener);

// Rewrites channel channelOffset (0 left, 1 right) of ToneBuffer with
// trunc(cos(i * step + phase) * amplitude + 127) for its bytes i, where
// step = frequency * 3.1416 / ToneSampleRate. Does nothing while no buffer exists.
void FillChannel(double frequency, std::int8_t amplitude, double phase, std::uint8_t channelOffset);
