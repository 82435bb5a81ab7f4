#pragma once

#include <string>

// How the continuous preview's engine sounds at a tracking rate.
namespace orvan::MPVTrackingAudio {

// Time stretching that keeps the pitch up to the fastest preview speed the
// engine's filter survives, and is silent beyond it.
std::string pitchPreservingFilter();

// The engine speed of a signed rate: its magnitude, at most the fastest
// preview speed.
double speed(double signedRate);

} // namespace orvan::MPVTrackingAudio
