#include "engine/ToneBuffer.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

std::uint8_t* ToneBuffer = nullptr;

namespace {

std::uint8_t* allocateUninitialised() { return new (std::nothrow) std::uint8_t[ToneBufferSize]; }

ToneBufferAllocation currentAllocation = allocateUninitialised;
ToneBufferListener fillListener = nullptr;

// Buffers left to devices that failed to close. They are never freed, since
// such a device may go on reading them; kept here, they stay reachable for as
// long as the program runs instead of being lost. The list itself is never
// destroyed either, so that they stay reachable through the program's exit.
std::vector<std::uint8_t*>& abandonedBuffers() {
    static auto* buffers = new std::vector<std::uint8_t*>;
    return *buffers;
}

}  // namespace

std::uint8_t ReadToneByte(const std::uint8_t* buffer, std::size_t index) {
    // atomic_ref wants a non-const object; the load itself does not modify it.
    auto& byte = const_cast<std::uint8_t&>(buffer[index]);
    return std::atomic_ref<std::uint8_t>(byte).load(std::memory_order_relaxed);
}

void WriteToneByte(std::uint8_t* buffer, std::size_t index, std::uint8_t value) {
    std::atomic_ref<std::uint8_t>(buffer[index]).store(value, std::memory_order_relaxed);
}

bool AllocateToneBuffer() {
    ToneBuffer = currentAllocation();
    return ToneBuffer != nullptr;
}

void ReleaseToneBuffer() {
    delete[] ToneBuffer;
    ToneBuffer = nullptr;
}

void AbandonToneBuffer() {
    if (ToneBuffer == nullptr) return;
    try {
        abandonedBuffers().push_back(ToneBuffer);
    } catch (const std::bad_alloc&) {
        // Without room to note it the buffer is only lost; the device keeps it all the same.
    }
    ToneBuffer = nullptr;
}

void SetToneBufferListener(ToneBufferListener listener) { fillListener = listener; }

void SetToneBufferAllocation(ToneBufferAllocation allocation) {
    currentAllocation = allocation != nullptr ? allocation : allocateUninitialised;
}

namespace {

// How far the fast double value v = cos(x) * a + 127 of a sample may lie from
// the exact extended-precision value, for the same double angle x and any
// amplitude |a| <= 128. A byte is taken from v only when v - margin and
// v + margin truncate alike; otherwise it is computed exactly.
//
// The distance is at most 128 * (error of the fast cosine + error of cosl)
// plus the roundings:
//   - fast cosine, |x| < maxReducedAngle (reducedCosine): the Taylor sum to
//     y^12 on |y| <= pi/2 + 1e-7 misses at most its next term,
//     (pi/2 + 1e-7)^14 / 14! < 6.4e-9; Horner in double, fourteen roundings
//     of relative error 2^-53 on partial sums below cosh(pi/2) < 2.6, < 5e-15;
//     the reduction y = x - k * pi, < 3 * 2^-54;
//   - fast cosine, otherwise: the C library's double cos, within one ulp, < 2.3e-16;
//   - cosl: a few ulps of the 64-bit significand, < 1e-18;
//   - cos * a in double, 2^-46; the product and the sum in extended
//     precision, 2 * 2^-57.
// In all below 128 * 6.5e-9 < 8.4e-7. The margin is more than ten times that,
// which also covers the single rounding of each of v - margin and v + margin
// (formed as cos * a + (127 -+ margin)). The values crowd at the peaks,
// where the cosine is flat and 127 +- a is a truncation step, so at slider
// settings about 40 of a channel's 44100 samples take the exact path.
constexpr double valueMargin = 1e-5;

constexpr double centreLevel = 127.0;

// Angles up to this size are reduced by reducedCosine; the quotient k of the
// reduction stays below 2^25, which keeps k * piHigh exact.
constexpr double maxReducedAngle = 1e8;

// pi in two parts: piHigh holds its first 27 bits, so k * piHigh is exact for
// |k| < 2^26 and x - k * piHigh is exact by Sterbenz' lemma.
constexpr double piHigh = 0x1.921fb54p+1;
constexpr double piLow = 0x1.10b4611a62633p-29;
constexpr double inversePi = 0x1.45f306dc9c883p-2;

// Adding and subtracting 1.5 * 2^52 rounds to the nearest integer for
// |t| < 2^51 without a library call, so the loops below vectorise. The sum's
// lowest significand bit is then the integer's parity.
constexpr double roundingShift = 0x1.8p52;

// cos(y) = sum of (-1)^n y^(2n) / (2n)! for n = 0..6, in powers of y^2.
constexpr double cosineTaylor[] = {
    0x1.0p+0,
    -0x1.0p-1,
    0x1.5555555555555p-5,
    -0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-16,
    -0x1.27e4fb7789f5cp-22,
    0x1.1eed8eff8d898p-29,
};
constexpr int cosineTerms = std::size(cosineTaylor);

// cos(x) for |x| < maxReducedAngle: x = k * pi + y, and cos(x) = (-1)^k cos(y).
// k is x / pi rounded after a product that is off by less than 1e-8, so
// |y| <= pi/2 + 1e-7.
double reducedCosine(double x) {
    const double shifted = x * inversePi + roundingShift;
    const double k = shifted - roundingShift;
    const double y = (x - k * piHigh) - k * piLow;
    const double z = y * y;
    double cosine = cosineTaylor[cosineTerms - 1];
#pragma GCC unroll 8
    for (int n = cosineTerms - 2; n >= 0; --n) cosine = cosine * z + cosineTaylor[n];
    const std::uint64_t oddSign = std::bit_cast<std::uint64_t>(shifted) << 63;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(cosine) ^ oddSign);
}

// The exact byte, the way the tone is defined: cosine and level in extended precision.
std::uint8_t exactByte(double angle, std::int8_t amplitude) {
    const long double value = cosl(angle) * amplitude + 127.0L;
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

// The frames of one channel are computed in blocks, so that the cosine of a
// whole block runs as one vectorised loop. 588 divides the 44100 frames and is a
// multiple of four, two vectors of two doubles to one of four ints.
constexpr std::size_t blockFrames = 588;
static_assert(ToneFrameCount % blockFrames == 0);

// Marks a sample whose byte the fast value cannot decide. A sample that truly
// truncates to -1 (amplitude -128 at a peak) looks marked too; the exact path
// then gives it.
constexpr int undecided = -1;

struct ChannelTone {
    long double step;
    long double phase;
    double amplitude;
    bool reducible;  // every angle of the channel is small enough for reducedCosine
};

void computeAngles(const ChannelTone& tone, std::size_t firstIndex, double* angles) {
    // Each index is converted anew (an int converts exactly and cheaply), so
    // that no x87 sum is carried from one sample to the next.
    for (std::size_t j = 0; j < blockFrames; ++j) {
        const auto index = static_cast<std::int32_t>(firstIndex + ToneFrameSize * j);
        angles[j] = static_cast<double>(static_cast<long double>(index) * tone.step + tone.phase);
    }
}

// deviation = cosine * amplitude; the level is added together with the margin.
int decidedByte(double deviation) {
    const int low = static_cast<int>(deviation + (centreLevel - valueMargin));
    const int high = static_cast<int>(deviation + (centreLevel + valueMargin));
    return low == high ? low : undecided;
}

// An angle that is infinite or NaN (from a typed frequency near the largest
// double, or a NaN phase) has no cosine; such samples get the centre level.
// Only the wide path meets them: reducible angles are finite.
void computeBytes(const ChannelTone& tone, const double* angles, int* bytes) {
    if (tone.reducible) {
        for (std::size_t j = 0; j < blockFrames; ++j)
            bytes[j] = decidedByte(reducedCosine(angles[j]) * tone.amplitude);
    } else {
        for (std::size_t j = 0; j < blockFrames; ++j)
            bytes[j] = std::isfinite(angles[j]) ? decidedByte(std::cos(angles[j]) * tone.amplitude)
                                                : static_cast<int>(centreLevel);
    }
}

// Remembers the last exactly computed byte: a channel whose angles repeat
// (frequency 0) would otherwise take the slow cosine for every sample.
struct ExactByteCache {
    double angle = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t byte = 0;

    std::uint8_t lookUp(double newAngle, std::int8_t amplitude) {
        if (newAngle != angle) {
            angle = newAngle;
            byte = exactByte(newAngle, amplitude);
        }
        return byte;
    }
};

bool withinReducedRange(double angle) { return std::fabs(angle) < maxReducedAngle; }

}  // namespace

void FillChannel(double frequency, std::int8_t amplitude, double phase,
                 std::uint8_t channelOffset) {
    if (ToneBuffer == nullptr) return;
    const long double inverseRate = 1.0L / ToneSampleRate;
    const double step =
        static_cast<double>(static_cast<long double>(frequency) * 3.1416 * inverseRate);
    ChannelTone tone{step, phase, static_cast<double>(amplitude), false};
    // The angle grows linearly with the index, so its first and last values bound it.
    const std::size_t lastIndex = channelOffset + ToneBufferSize - ToneFrameSize;
    tone.reducible =
        withinReducedRange(static_cast<double>(channelOffset * tone.step + tone.phase)) &&
        withinReducedRange(static_cast<double>(lastIndex * tone.step + tone.phase));

    std::uint8_t* const buffer = ToneBuffer;
    double angles[blockFrames];
    int bytes[blockFrames];
    ExactByteCache cache;
    for (std::size_t first = channelOffset; first < channelOffset + ToneBufferSize;
         first += ToneFrameSize * blockFrames) {
        computeAngles(tone, first, angles);
        computeBytes(tone, angles, bytes);
        for (std::size_t j = 0; j < blockFrames; ++j) {
            const int byte = bytes[j] != undecided ? bytes[j] : cache.lookUp(angles[j], amplitude);
            WriteToneByte(buffer, first + ToneFrameSize * j, static_cast<std::uint8_t>(byte));
        }
    }
    if (fillListener != nullptr) fillListener();
}
