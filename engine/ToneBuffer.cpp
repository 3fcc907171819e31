#include "engine/ToneBuffer.h"

#include <atomic>
#include <cmath>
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

void FillChannel(double frequency, std::int8_t amplitude, double phase,
                 std::uint8_t channelOffset) {
    if (ToneBuffer == nullptr) return;
    const long double inverseRate = 1.0L / 44100.0L;
    const double step = static_cast<double>(static_cast<long double>(frequency) * 3.1416 * inverseRate);
    for (std::size_t i = channelOffset; i < channelOffset + ToneBufferSize; i += 2) {
        const double angle =
            static_cast<double>(static_cast<long double>(i) * step + static_cast<long double>(phase));
        const long double value = cosl(angle) * amplitude + 127.0L;
        WriteToneByte(ToneBuffer, i, static_cast<std::uint8_t>(static_cast<int>(value)));
    }
}
