// Our small wave-output layer: five calls on an output device handle, with
// the format and block records and the result codes that the device
// operations of WaveDevice.h are written against. A backend carries the calls
// out; which one serves the program is chosen in WaveOutChoice.cpp, and tests
// can swap in one of their own.
#pragma once

#include <cstdint>

using MMRESULT = std::uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr std::uint32_t WAVE_MAPPER = 0xFFFFFFFFu;  // the default output device
inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

inline constexpr std::uint32_t WHDR_DONE = 0x01;
inline constexpr std::uint32_t WHDR_PREPARED = 0x02;
inline constexpr std::uint32_t WHDR_BEGINLOOP = 0x04;
inline constexpr std::uint32_t WHDR_ENDLOOP = 0x08;
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;

struct WAVEFORMATEX {
    std::uint16_t wFormatTag;
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};

struct WAVEHDR {
    std::uint8_t* lpData;
    std::uint32_t dwBufferLength;
    std::uint32_t dwBytesRecorded;
    std::uintptr_t dwUser;
    std::uint32_t dwFlags;
    std::uint32_t dwLoops;
    WAVEHDR* lpNext;
    std::uintptr_t reserved;
};

// An open device as the layer hands it out: each backend's own device record
// derives from this, and only the backend that made a device looks inside.
struct WaveOutDevice {
protected:
    WaveOutDevice() = default;
    ~WaveOutDevice() = default;
};
using HWAVEOUT = WaveOutDevice*;

MMRESULT waveOutOpen(HWAVEOUT* device, std::uint32_t deviceId, const WAVEFORMATEX* format,
                     std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, std::uint32_t headerSize);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, std::uint32_t headerSize);
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutClose(HWAVEOUT device);

// What carries the five calls out.
class WaveOutBackend {
public:
    virtual ~WaveOutBackend() = default;
    virtual MMRESULT open(HWAVEOUT* device, std::uint32_t deviceId, const WAVEFORMATEX* format,
                          std::uintptr_t callback, std::uintptr_t instance,
                          std::uint32_t flags) = 0;
    virtual MMRESULT prepareHeader(HWAVEOUT device, WAVEHDR* header, std::uint32_t headerSize) = 0;
    virtual MMRESULT write(HWAVEOUT device, WAVEHDR* header, std::uint32_t headerSize) = 0;
    virtual MMRESULT reset(HWAVEOUT device) = 0;
    virtual MMRESULT close(HWAVEOUT device) = 0;
};

// The backend that serves the program (WaveOutChoice.cpp).
WaveOutBackend& SystemWaveOutBackend();
// Null restores SystemWaveOutBackend.
void SetWaveOutBackend(WaveOutBackend* backend);
