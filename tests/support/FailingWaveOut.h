// A wave-output backend for tests: the calls chosen to fail return their
// chosen codes without reaching the device, every other call goes on to the
// backend that serves the program. It is the layer's backend for as long as it lives. A
// test may also look at the program's state as each call comes in, or act
// between two calls of one device operation.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "engine/WaveOut.h"

enum class WaveOutCall { Open, PrepareHeader, Write, Reset, Close };

class FailingWaveOut final : public WaveOutBackend {
public:
    FailingWaveOut() { SetWaveOutBackend(this); }
    ~FailingWaveOut() override { SetWaveOutBackend(nullptr); }
    FailingWaveOut(const FailingWaveOut&) = delete;
    FailingWaveOut& operator=(const FailingWaveOut&) = delete;

    void failCall(WaveOutCall call, MMRESULT code) { failures_[slot(call)] = code; }
    void failNothing() { failures_.fill(std::nullopt); }
    // Called as each call comes in, before it fails or goes on.
    void onEachCall(std::function<void(WaveOutCall)> observer) { observer_ = std::move(observer); }
    // The format record of the last open call, copied while the call ran.
    const std::optional<WAVEFORMATEX>& lastOpenFormat() const { return lastOpenFormat_; }
    // The handle that the last successful open gave, for asking its backend
    // about its stream.
    HWAVEOUT lastOpenedDevice() const { return lastOpenedDevice_; }

    MMRESULT open(HWAVEOUT* device, std::uint32_t deviceId, const WAVEFORMATEX* format,
                  std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags) override {
        lastOpenFormat_ = format != nullptr ? std::optional(*format) : std::nullopt;
        observe(WaveOutCall::Open);
        if (auto code = failure(WaveOutCall::Open)) return *code;
        const MMRESULT result =
            SystemWaveOutBackend().open(device, deviceId, format, callback, instance, flags);
        if (result == MMSYSERR_NOERROR) lastOpenedDevice_ = *device;
        return result;
    }
    MMRESULT prepareHeader(HWAVEOUT device, WAVEHDR* header, std::uint32_t headerSize) override {
        observe(WaveOutCall::PrepareHeader);
        if (auto code = failure(WaveOutCall::PrepareHeader)) return *code;
        return SystemWaveOutBackend().prepareHeader(device, header, headerSize);
    }
    MMRESULT write(HWAVEOUT device, WAVEHDR* header, std::uint32_t headerSize) override {
        observe(WaveOutCall::Write);
        if (auto code = failure(WaveOutCall::Write)) return *code;
        return SystemWaveOutBackend().write(device, header, headerSize);
    }
    MMRESULT reset(HWAVEOUT device) override {
        observe(WaveOutCall::Reset);
        if (auto code = failure(WaveOutCall::Reset)) return *code;
        return SystemWaveOutBackend().reset(device);
    }
    MMRESULT close(HWAVEOUT device) override {
        observe(WaveOutCall::Close);
        if (auto code = failure(WaveOutCall::Close)) return *code;
        return SystemWaveOutBackend().close(device);
    }

private:
    static std::size_t slot(WaveOutCall call) { return static_cast<std::size_t>(call); }
    std::optional<MMRESULT> failure(WaveOutCall call) const { return failures_[slot(call)]; }
    void observe(WaveOutCall call) const {
        if (observer_) observer_(call);
    }

    std::array<std::optional<MMRESULT>, 5> failures_{};
    std::optional<WAVEFORMATEX> lastOpenFormat_;
    HWAVEOUT lastOpenedDevice_ = nullptr;
    std::function<void(WaveOutCall)> observer_;
};
