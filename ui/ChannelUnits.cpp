#include "ui/ChannelUnits.h"

#include <cmath>
#include <numbers>

namespace {

// The phase slider turns the full circle in 1000 steps: 2π/1000 to nine decimals.
constexpr double RadiansPerPhaseStep = 0.006283185;
// Typed angles are multiplied by the reciprocal; a division by the step could
// round differently in the last bit.
constexpr double PhaseStepsPerRadian = 1 / RadiansPerPhaseStep;

double roundTo2(double value) { return std::nearbyint(value * 100) / 100; }

}  // namespace

double PhaseRadians(int position) { return position * RadiansPerPhaseStep; }

double PhaseDegrees(int position) {
    return roundTo2(position * RadiansPerPhaseStep * (1 / std::numbers::pi) * 180);
}

double RadiansFromDegrees(double degrees) { return degrees * (1.0 / 180) * std::numbers::pi; }

double PhaseStepsFromRadians(double radians) { return radians * PhaseStepsPerRadian; }

long double VolumeDecibels(int position) {
    return 20 * std::log10(static_cast<long double>(position));
}

long double VolumePositionFromDecibels(long double decibels) {
    return std::pow(10.0L, decibels * 0.05L);
}
