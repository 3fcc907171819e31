#include "engine/WaveDevice.h"

#include "engine/ToneBuffer.h"
#include "engine/ToneFormat.h"

MMRESULT LastMmResult = MMSYSERR_NOERROR;
std::string DeviceStatus;

namespace {

HWAVEOUT WaveOutHandle = nullptr;
WAVEHDR WaveHeader{};

// The open call's fixed arguments: the default device, no callback.
constexpr std::uint32_t OpenDeviceId = WAVE_MAPPER;
constexpr std::uintptr_t OpenCallback = 0;
constexpr std::uintptr_t OpenInstance = 0;
constexpr std::uint32_t OpenFlags = 0;

}  // namespace

WAVEFORMATEX ToneWaveFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = ToneChannelCount;
    format.nSamplesPerSec = ToneSampleRate;
    format.nAvgBytesPerSec = ToneBytesPerSecond;
    format.nBlockAlign = ToneFrameSize;
    format.wBitsPerSample = 8 * ToneBytesPerSample;
    return format;
}

std::string OpenWaveDevice() {
    {
        const WAVEFORMATEX format = ToneWaveFormat();
        LastMmResult = waveOutOpen(&WaveOutHandle, OpenDeviceId, &format, OpenCallback,
                                   OpenInstance, OpenFlags);
    }
    if (LastMmResult != MMSYSERR_NOERROR) return "Can't open device.";

    if (!AllocateToneBuffer()) {
        CloseWaveDevice();
        return "Can't allocate memory.";
    }

    WaveHeader = WAVEHDR{};
    WaveHeader.lpData = ToneBuffer;
    WaveHeader.dwBufferLength = ToneBufferSize;
    WaveHeader.dwFlags = WHDR_BEGINLOOP;
    WaveHeader.dwLoops = 1;
    LastMmResult = waveOutPrepareHeader(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
    const MMRESULT prepareResult = LastMmResult;

    // The one block is both the first and the last of a loop that repeats practically for ever.
    WaveHeader.dwFlags = WHDR_PREPARED | WHDR_BEGINLOOP | WHDR_ENDLOOP;
    WaveHeader.dwLoops = 0xFFFFFFFFu;

    if (prepareResult != MMSYSERR_NOERROR) {
        CloseWaveDevice();
        return "Device prepare error.";
    }
    return "0";
}

std::string StartWaveDevice() {
    LastMmResult = waveOutReset(WaveOutHandle);
    if (LastMmResult != MMSYSERR_NOERROR) return "Can't reset device.";
    LastMmResult = waveOutWrite(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
    if (LastMmResult != MMSYSERR_NOERROR) return "Can't write  data to device.";
    return "0";
}

std::string StopWaveDevice() {
    LastMmResult = waveOutReset(WaveOutHandle);
    if (LastMmResult != MMSYSERR_NOERROR) return "Can't stop device.";
    return "0";
}

std::string CloseWaveDevice() {
    LastMmResult = waveOutReset(WaveOutHandle);
    if (LastMmResult == MMSYSERR_NOERROR) LastMmResult = waveOutClose(WaveOutHandle);
    const bool closed = LastMmResult == MMSYSERR_NOERROR;

    // A device that failed to reset or close may still be reading the buffer:
    // the program forgets it then, but leaves its memory to the device.
    if (closed) {
        ReleaseToneBuffer();
        WaveOutHandle = nullptr;
    } else {
        AbandonToneBuffer();
    }
    return closed ? "0" : "Can't close device.";
}

SoundBackend WaveDeviceBackend() { return ServingBackend(WaveOutHandle); }
