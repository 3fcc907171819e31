/*
 * Validates wave-output requests and tracks a header's life in its dwFlags: PrepareHeader sets
 * WHDR_PREPARED, CheckLoopToQueue demands it, and MarkQueued and MarkDone then swap WHDR_DONE and
 * WHDR_INQUEUE. The checks change nothing and return the first failure they meet.
 */
#include "engine/WaveHeader.h"

MMRESULT CheckOpenRequest(const HWAVEOUT* handle, std::uint32_t deviceId,
                          const WAVEFORMATEX* format, std::uintptr_t callback,
                          std::uint32_t flags) {
    if (handle == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
    if (callback != 0 || flags != 0) return MMSYSERR_NOTSUPPORTED;
    return MMSYSERR_NOERROR;
}

MMRESULT CheckHeader(const WAVEHDR* header, std::uint32_t headerSize) {
    if (header == nullptr || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (header->lpData == nullptr || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

MMRESULT PrepareHeader(WAVEHDR* header, std::uint32_t headerSize) {
    if (const MMRESULT result = CheckHeader(header, headerSize); result != MMSYSERR_NOERROR) {
        return result;
    }
    // A queued header is refused, but preparing an idle one twice succeeds. The loop flags are not
    // examined until CheckLoopToQueue.
    if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT CheckLoopToQueue(const WAVEHDR* header, std::uint32_t headerSize, std::size_t frameSize) {
    if (const MMRESULT result = CheckHeader(header, headerSize); result != MMSYSERR_NOERROR) {
        return result;
    }
    if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    constexpr std::uint32_t loopFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    if ((header->dwFlags & loopFlags) != loopFlags) return MMSYSERR_NOTSUPPORTED;
    // frameSize must not be zero. With 2-byte frames 88200 bytes pass, while 88201 leave a
    // remainder of 1 and each repeat would start mid-frame, swapping the channels.
    if (header->dwBufferLength % frameSize != 0) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

void MarkQueued(WAVEHDR& header) { header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE; }

// WHDR_PREPARED and the loop flags survive, so a finished header can be queued again without
// another PrepareHeader.
void MarkDone(WAVEHDR& header) { header.dwFlags = (header.dwFlags & ~WHDR_INQUEUE) | WHDR_DONE; }
