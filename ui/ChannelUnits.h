// The units of the channel controls: a phase slider step as the tone's angle
// and as the degrees its readout shows, a volume slider position as decibels,
// and typed degrees and decibels back to slider positions. A position worked
// out from a typed value is not yet truncated to a whole step.
#pragma once

double PhaseRadians(int position);
// Two decimals, a tie going to the even neighbour.
double PhaseDegrees(int position);
double RadiansFromDegrees(double degrees);
double PhaseStepsFromRadians(double radians);

// In extended precision, so that entering a readout gives back the slider
// step that the readouts and their powers of ten have always given.
long double VolumeDecibels(int position);
long double VolumePositionFromDecibels(long double decibels);
