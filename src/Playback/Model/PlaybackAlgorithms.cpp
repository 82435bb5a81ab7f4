/*
 * Converts and bounds playback numbers: displayed and engine volume, seek steps, keyframe
 * tolerances, preview thresholds, the extrapolated position and the corners of the video quad. The
 * functions keep no changing state and do not call one another. The two volume functions invert
 * each other between their clamps, so they must change together. Guards written as !(x >= 0) also
 * catch NaN, which then leaves by the same exit as a negative number.
 */
#include "Playback/Model/PlaybackAlgorithms.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>

namespace orvan {

namespace VolumeScale {

double mpvVolume(double displayed)
{
    if (!(displayed >= 0))
        return 0;
    if (displayed > 100)
        displayed = 100;
    // Zero stays off the curve, which would give 100 * 10^(floor / 60) here instead of 0.
    if (!(displayed > 0))
        return 0;
    const double floorDecibels = AppPolicy::Volume::minimumAudibleDecibels();
    return 100 * std::pow(10.0, (1 - displayed / 100) * floorDecibels / 60);
}

double displayedVolume(double mpv)
{
    if (!(mpv >= 0))
        return 0;
    if (mpv > 100)
        mpv = 100;
    if (!(mpv > 0))
        return 0;
    const double floorDecibels = AppPolicy::Volume::minimumAudibleDecibels();
    const double displayed = (1 - std::log10(mpv / 100) * 60 / floorDecibels) * 100;
    if (!(displayed > 0))
        return 0;
    return displayed > 100 ? 100 : displayed;
}

} // namespace VolumeScale

namespace RelativeSeekStep {

double duration(double configured, double mediaDuration, double maximumDurationFraction, double minimum)
{
    // With a configured step of 10, 45 seconds of media and a fraction of 0.1, 4.5 is floored to
    // 4. A NaN media duration leaves the configured step, because fmin skips a NaN operand.
    const double shortened = std::floor(std::fmin(mediaDuration * maximumDurationFraction, configured));
    return std::fmax(minimum, shortened);
}

} // namespace RelativeSeekStep

namespace KeyboardSeekTolerance {

double maximumKeyframeError(double cap, double fractionOfJump, double jumpDistance)
{
    auto nonNegative = [](double value) { return value > 0 ? value : 0.0; };
    const double scaled = nonNegative(fractionOfJump) * nonNegative(jumpDistance);
    const double limit = nonNegative(cap);
    return scaled < limit ? scaled : limit;
}

} // namespace KeyboardSeekTolerance

namespace ApproximateKeyframeAcceptance {

bool accepts(double position, double target, const ApproximateSeekPolicy& policy, double elapsed)
{
    if (!std::isfinite(position))
        return false;
    if (!(policy.maximumKeyframeError >= 0))
        return false;
    if (!(policy.decisionInterval > 0) || !(elapsed <= policy.decisionInterval))
        return false;
    // Distance alone is not enough: going from origin 10 to target 12 with an allowed error of 3,
    // a keyframe at 9.5 is close enough but would move backward.
    if (policy.progressOrigin) {
        const double origin = *policy.progressOrigin;
        if (target > origin) {
            if (!(position > origin))
                return false;
        } else if (target < origin) {
            if (!(position < origin))
                return false;
        } else {
            // The target equals the origin or is NaN, so there is no side to progress towards.
            return false;
        }
    }
    return std::fabs(position - target) <= policy.maximumKeyframeError;
}

} // namespace ApproximateKeyframeAcceptance

namespace ScrubJumpPolicy {

bool requiresNewPreview(double from, double to, double frameInterval, double pixelTolerance)
{
    const double threshold = std::fmax(AppPolicy::Playback::ScrubCache::keyframeJumpFrames() * frameInterval,
        AppPolicy::Playback::ScrubCache::keyframeJumpPixels() * pixelTolerance);
    return std::fabs(to - from) >= threshold;
}

} // namespace ScrubJumpPolicy

namespace PlaybackPositionPresentation {

double position(double reportedPosition, double elapsed, double rate, double duration)
{
    // From 58, 2 seconds at rate 2 give 62, held to a duration of 60; a negative rate stops at 0.
    return std::fmin(std::fmax(reportedPosition + elapsed * rate, 0.0), duration);
}

} // namespace PlaybackPositionPresentation

namespace TextureQuadGeometry {

std::array<float, 8> positions(float scaleX, float scaleY)
{
    // Vertices must keep the order of textureCoordinates(), which pairs with them index by index.
    return { -scaleX, -scaleY, scaleX, -scaleY, -scaleX, scaleY, scaleX, scaleY };
}

const std::array<float, 8>& textureCoordinates()
{
    static const std::array<float, 8> coordinates { 0, 0, 1, 0, 0, 1, 1, 1 };
    return coordinates;
}

} // namespace TextureQuadGeometry

} // namespace orvan
