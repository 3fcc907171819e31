// The one place where the backend that serves the program is chosen.
#include "engine/PulseWaveOut.h"
#include "engine/WaveOut.h"

WaveOutBackend& SystemWaveOutBackend() { return PulseWaveOutBackend(); }
