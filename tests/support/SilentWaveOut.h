// A wave device that accepts every call and plays nothing, so that a window's
// own behaviour can be tested without a sound server.
#pragma once

#include "engine/WaveOut.h"

class SilentWaveOut final : public WaveOutBackend {
public:
    SilentWaveOut() { SetWaveOutBackend(this); }
    ~SilentWaveOut() override { SetWaveOutBackend(nullptr); }
    SilentWaveOut(const SilentWaveOut&) = delete;
    SilentWaveOut& operator=(const SilentWaveOut&) = delete;

    int resets = 0;

    MMRESULT open(HWAVEOUT* device, std::uint32_t, const WAVEFORMATEX*, std::uintptr_t,
                  std::uintptr_t, std::uint32_t) override {
        *device = &device_;
        return MMSYSERR_NOERROR;
    }
    MMRESULT prepareHeader(HWAVEOUT, WAVEHDR*, std::uint32_t) override { return MMSYSERR_NOERROR; }
    MMRESULT write(HWAVEOUT, WAVEHDR*, std::uint32_t) override { return MMSYSERR_NOERROR; }
    MMRESULT reset(HWAVEOUT) override {
        ++resets;
        return MMSYSERR_NOERROR;
    }
    MMRESULT close(HWAVEOUT) override { return MMSYSERR_NOERROR; }

private:
    struct SilentDevice final : WaveOutDevice {};
    SilentDevice device_;
};
