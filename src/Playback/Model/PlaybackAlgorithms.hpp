#pragma once

// Small pure rules shared by several playback components. None of them reads
// the engine, a view or a clock: callers pass everything in.

#include "Playback/Model/Positioning/ApproximateSeekPolicy.hpp"

#include <array>

namespace orvan {

// The curve between the volume the user sees (0…100) and the engine's volume
// (100 is unity gain), logarithmic down to the policy's quietest audible level.
namespace VolumeScale {
double mpvVolume(double displayedVolume);
double displayedVolume(double mpvVolume);
} // namespace VolumeScale

namespace RelativeSeekStep {
// The configured step, shortened to a fraction of the media and rounded down
// to whole seconds, never below the minimum.
double duration(double configured, double mediaDuration, double maximumDurationFraction, double minimum);
} // namespace RelativeSeekStep

namespace KeyboardSeekTolerance {
// Negative or NaN inputs count as 0; the result is never negative.
double maximumKeyframeError(double cap, double fractionOfJump, double jumpDistance);
} // namespace KeyboardSeekTolerance

namespace ApproximateKeyframeAcceptance {
// Whether a keyframe reached by an approximate seek may stand for the target:
// close enough, decided in time, and on the target's side of the origin.
bool accepts(double position, double target, const ApproximateSeekPolicy& policy, double elapsed);
} // namespace ApproximateKeyframeAcceptance

namespace ScrubJumpPolicy {
// A jump of at least 45 frame intervals or 8 pixels' worth of timeline,
// whichever is longer, calls for a new preview.
bool requiresNewPreview(double from, double to, double frameInterval, double pixelTolerance);
} // namespace ScrubJumpPolicy

namespace PlaybackPositionPresentation {
double position(double reportedPosition, double elapsed, double rate, double duration);
} // namespace PlaybackPositionPresentation

// The textured quad that draws a video frame, as a four-vertex triangle strip:
// bottom left, bottom right, top left, top right.
namespace TextureQuadGeometry {
std::array<float, 8> positions(float scaleX, float scaleY);
const std::array<float, 8>& textureCoordinates();
} // namespace TextureQuadGeometry

} // namespace orvan
