// Which backend serves each device that the program opens: PipeWire's own
// when a PipeWire daemon answers, PulseAudio's otherwise (also on a PipeWire
// desktop whose native connection fails, through its PulseAudio service).
#pragma once

#include "engine/WaveOut.h"

enum class SoundBackend { None, PipeWire, PulseAudio };

// The backend that serves a device that SystemWaveOutBackend opened; None for
// a handle that it did not open, or that is closed.
SoundBackend ServingBackend(HWAVEOUT device);

// Asks the server whether the device's stream stands and answers, through
// the backend that serves it: MMSYSERR_NOERROR when it does, an error code
// while the server is away or does not answer in time.
MMRESULT QueryStreamAnswers(HWAVEOUT device);
