// Placeholder until the PulseAudio stream backend lands: no device can be opened.
#include "engine/WaveOut.h"

namespace {

class PulseBackend final : public WaveOutBackend {
public:
    MMRESULT open(HWAVEOUT*, std::uint32_t, const WAVEFORMATEX*, std::uintptr_t, std::uintptr_t,
                  std::uint32_t) override {
        return MMSYSERR_NODRIVER;
    }
    MMRESULT prepareHeader(HWAVEOUT, WAVEHDR*, std::uint32_t) override {
        return MMSYSERR_INVALHANDLE;
    }
    MMRESULT write(HWAVEOUT, WAVEHDR*, std::uint32_t) override { return MMSYSERR_INVALHANDLE; }
    MMRESULT reset(HWAVEOUT) override { return MMSYSERR_INVALHANDLE; }
    MMRESULT close(HWAVEOUT) override { return MMSYSERR_INVALHANDLE; }
};

}  // namespace

WaveOutBackend& PulseWaveOutBackend() {
    static PulseBackend pulse;
    return pulse;
}
