// The four operations through which the program drives its output device:
// open (which allocates ToneBuffer), start and stop the endless loop over
// ToneBuffer, and close (which releases it). Each returns a status text,
// "0" on success or a message for the user, and never throws.
#pragma once

#include <string>

#include "engine/WaveOut.h"
#include "engine/WaveOutChoice.h"

// The code of the last wave-output call whose result was kept.
extern MMRESULT LastMmResult;
// The status text of the last operation, kept by the caller.
extern std::string DeviceStatus;

// The format of ToneFormat.h as the device is opened with it.
WAVEFORMATEX ToneWaveFormat();

std::string OpenWaveDevice();
std::string StartWaveDevice();
std::string StopWaveDevice();
std::string CloseWaveDevice();

// Which backend serves the open device; None while it is closed.
SoundBackend WaveDeviceBackend();
