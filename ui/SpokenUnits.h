// The channel sliders' positions as a listener is to hear them: the value in
// the unit that the readouts show, spoken with that unit. A level is spoken
// to two decimals, all that a listener needs of it.
#pragma once

#include "ui/widgets/TrackBar.h"

TTrackBar::Meaning PhaseMeaning();
TTrackBar::Meaning FrequencyMeaning();
TTrackBar::Meaning VolumeMeaning();
