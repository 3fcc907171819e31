// The format the tone is played in: unsigned 8-bit samples, two channels,
// 44100 frames a second. A frame is the left channel's byte, then the right's.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t ToneSampleRate = 44100;
inline constexpr std::uint16_t ToneChannelCount = 2;
inline constexpr std::uint16_t ToneBytesPerSample = 1;
inline constexpr std::uint16_t ToneFrameSize = ToneChannelCount * ToneBytesPerSample;
inline constexpr std::uint32_t ToneBytesPerSecond = ToneSampleRate * ToneFrameSize;
