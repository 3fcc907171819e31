// What every backend checks of what it is handed, so that all of them accept
// and refuse alike: an open's request, the header itself, its preparation,
// and what may be queued (only one prepared block that loops on itself, in
// whole frames, which is all the program queues).
#pragma once

#include <cstddef>

#include "engine/WaveOut.h"

// Only the default device, and no callback: the program polls nothing and is
// told nothing. The format is each backend's own to check.
MMRESULT CheckOpenRequest(const HWAVEOUT* handle, std::uint32_t deviceId,
                          const WAVEFORMATEX* format, std::uintptr_t callback, std::uint32_t flags);
MMRESULT CheckHeader(const WAVEHDR* header, std::uint32_t headerSize);
// Marks the header prepared, unless it is queued.
MMRESULT PrepareHeader(WAVEHDR* header, std::uint32_t headerSize);
MMRESULT CheckLoopToQueue(const WAVEHDR* header, std::uint32_t headerSize, std::size_t frameSize);
// The header as queued, and as let go again.
void MarkQueued(WAVEHDR& header);
void MarkDone(WAVEHDR& header);
