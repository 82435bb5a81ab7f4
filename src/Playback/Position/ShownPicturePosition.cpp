#include "Playback/Position/ShownPicturePosition.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::ShownPicturePosition {

namespace {

// Times the engine reads back a little off what it was given.
constexpr double readBack = 1e-6;
// Picture times that containers round to milliseconds.
constexpr double tolerance = 0.005;

} // namespace

double resolve(double target, const MPVDecoderFrameEvidence& evidence)
{
    const auto shown = evidence.shownPictureTime();
    if (!shown || !std::isfinite(*shown) || !std::isfinite(target))
        return target;
    const double interval = std::isfinite(evidence.frameInterval) && evidence.frameInterval > 0 ? evidence.frameInterval : 0;
    // Without pictures an exact seek is where it was asked to be, whatever
    // the sound's clock reads.
    if (interval == 0 && evidence.accurate())
        return target;
    // Before the picture, the position is the picture's own time: also where
    // a container rounded that time up past a target the picture holds.
    const bool holdsTarget = *shown - readBack <= target && target < *shown + std::max(interval, readBack);
    return holdsTarget ? target : *shown;
}

bool isInLastPicture(double position, double framesPerSecond, double duration)
{
    if (!std::isfinite(position) || !(duration > 0))
        return false;
    if (position >= duration)
        return true;
    if (!std::isfinite(framesPerSecond) || framesPerSecond <= 0)
        return false;
    const double pictureStart = std::floor(position * framesPerSecond + 1e-6) / framesPerSecond;
    return pictureStart + 1 / framesPerSecond > duration - tolerance;
}

} // namespace orvan::ShownPicturePosition
