#include "engine/ToneBuffer.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

std::uint8_t* ToneBuffer = nullptr;

namespace {

std::uint8_t* allocateUninitialised() { return new (std::nothrow) std::uint8_t[ToneBufferSize]; }

ToneBufferAllocation currentAllocation = allocateUninitialised;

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

void AbandonToneBuffer() { ToneBuffer = nullptr; }

void SetToneBufferAllocation(ToneBufferAllocation allocation) {
    currentAllocation = allocation != nullptr ? allocation : allocateUninitialised;
}

namespace {

// How far the fast double value v of a sample may lie from the exact
// extended-precision value. A byte is taken from v only when v - margin and
// v + margin truncate alike; otherwise it is computed exactly.
//
// Both values approximate cos(x) * a + 127 for the same double angle x and
// |a| <= 128. Their distance is at most
//   128 * (error of the fast cosine + error of cosl) + the roundings:
//   - fast cosine, |x| < 1e8 (reducedCosine): Taylor remainder on
//     |y| <= pi/2 + 1e-7, (pi/2)^18 / 18! < 5.3e-13; Horner in double, nine
//     steps of relative error 2^-53 on partial sums below cosh(pi/2) < 2.6,
//     < 1e-14; the reduction y = x - k*pi, < 3 * 2^-54;
//   - fast cosine, otherwise: the C library's double cos, within one ulp, < 2.3e-16;
//   - cosl: a few ulps of the 64-bit significand, < 1e-18;
//   - the product and sum in double, v < 256: 2 * 2^-46 < 3e-14; the same two
//     in extended precision: 2 * 2^-57.
// That is below 128 * 5.5e-13 + 3e-14 < 7.1e-11. The margin adds a factor of
// ten and more and also covers the roundings of v - margin and v + margin.
constexpr double valueMargin = 1e-9;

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

// cos(y) = sum of (-1)^n y^(2n) / (2n)!, n = 0..8, in powers of y^2.
constexpr double cosineTaylor[] = {
    0x1.0p+0,
    -0x1.0p-1,
    0x1.5555555555555p-5,
    -0x1.6c16c16c16c17p-10,
    0x1.a01a01a01a01ap-16,
    -0x1.27e4fb7789f5cp-22,
    0x1.1eed8eff8d898p-29,
    -0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-45,
};

// cos(x) for |x| < maxReducedAngle: x = k * pi + y with |y| <= pi/2 (plus the
// rounding of k), and cos(x) = (-1)^k cos(y).
double reducedCosine(double x) {
    const double shifted = x * inversePi + roundingShift;
    const double k = shifted - roundingShift;
    const double y = (x - k * piHigh) - k * piLow;
    const double z = y * y;
    double sum = cosineTaylor[8];
    for (int n = 7; n >= 0; --n) sum = sum * z + cosineTaylor[n];
    const std::uint64_t oddSign = std::bit_cast<std::uint64_t>(shifted) << 63;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(sum) ^ oddSign);
}

// The exact byte, the way the tone is defined: cosine and level in extended precision.
std::uint8_t exactByte(double angle, std::int8_t amplitude) {
    const long double value = cosl(angle) * amplitude + 127.0L;
    return static_cast<std::uint8_t>(static_cast<int>(value));
}

// The frames of one channel are computed in blocks, so that the cosine of a
// whole block runs as one vectorised loop. 490 divides the 44100 frames.
constexpr std::size_t blockFrames = 490;

struct ChannelTone {
    long double step;
    long double phase;
    std::int8_t amplitude;
    bool reducible;  // every angle of the channel is small enough for reducedCosine
};

void computeAngles(const ChannelTone& tone, std::size_t firstIndex, double* angles) {
    for (std::size_t j = 0; j < blockFrames; ++j) {
        const auto index = static_cast<long double>(firstIndex + 2 * j);
        angles[j] = static_cast<double>(index * tone.step + tone.phase);
    }
}

void computeValues(const ChannelTone& tone, const double* angles, double* values) {
    const double amplitude = tone.amplitude;
    if (tone.reducible) {
        for (std::size_t j = 0; j < blockFrames; ++j)
            values[j] = reducedCosine(angles[j]) * amplitude + centreLevel;
    } else {
        for (std::size_t j = 0; j < blockFrames; ++j)
            values[j] = std::cos(angles[j]) * amplitude + centreLevel;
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

// An angle that is infinite or NaN (from a typed frequency near the largest
// double, or a NaN phase) has no cosine; such samples get the centre level.
std::uint8_t sampleByte(double angle, double value, std::int8_t amplitude, ExactByteCache& cache) {
    if (!std::isfinite(angle)) return static_cast<std::uint8_t>(centreLevel);
    const int low = static_cast<int>(value - valueMargin);
    const int high = static_cast<int>(value + valueMargin);
    if (low == high) return static_cast<std::uint8_t>(low);
    return cache.lookUp(angle, amplitude);
}

bool withinReducedRange(double angle) { return std::fabs(angle) < maxReducedAngle; }

}  // namespace

void FillChannel(double frequency, std::int8_t amplitude, double phase,
                 std::uint8_t channelOffset) {
    if (ToneBuffer == nullptr) return;
    const long double inverseRate = 1.0L / 44100.0L;
    const double step =
        static_cast<double>(static_cast<long double>(frequency) * 3.1416 * inverseRate);
    ChannelTone tone{step, phase, amplitude, false};
    // The angle grows linearly with the index, so its first and last values bound it.
    const std::size_t lastIndex = channelOffset + ToneBufferSize - 2;
    tone.reducible =
        withinReducedRange(static_cast<double>(channelOffset * tone.step + tone.phase)) &&
        withinReducedRange(static_cast<double>(lastIndex * tone.step + tone.phase));

    double angles[blockFrames];
    double values[blockFrames];
    ExactByteCache cache;
    for (std::size_t first = channelOffset; first < channelOffset + ToneBufferSize;
         first += 2 * blockFrames) {
        computeAngles(tone, first, angles);
        computeValues(tone, angles, values);
        for (std::size_t j = 0; j < blockFrames; ++j)
            WriteToneByte(ToneBuffer, first + 2 * j,
                          sampleByte(angles[j], values[j], amplitude, cache));
    }
}
