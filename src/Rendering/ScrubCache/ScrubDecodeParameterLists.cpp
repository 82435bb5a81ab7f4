/*
 * Builds the positional number lists for scrub decoding, with policy values filled in and the jump
 * decision added as a last 0 or 1. Both builders share isKeyframeJump and differ in where the
 * distance is measured from.
 */
#include "Rendering/ScrubCache/ScrubDecodeParameterLists.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <optional>

namespace orvan {

namespace ScrubCachePolicy = AppPolicy::Playback::ScrubCache;

bool ScrubDecodeParameterLists::isKeyframeJump(double from, double to, double frameInterval, double pixelTolerance)
{
    const double byFrames = ScrubCachePolicy::keyframeJumpFrames() * frameInterval;
    const double byPixels = ScrubCachePolicy::keyframeJumpPixels() * pixelTolerance;
    std::optional<double> threshold;
    // The larger distance is picked by hand because a plain maximum could let NaN through. With
    // 0.5 s by frames and 0.8 s by pixels the threshold is 0.8, so a gap of 0.8 is a jump and 0.7
    // is not.
    if (!std::isnan(byFrames))
        threshold = byFrames;
    if (!std::isnan(byPixels) && (!threshold || byPixels > *threshold))
        threshold = byPixels;
    // Direction does not matter, and a NaN gap compares false.
    return threshold && std::fabs(to - from) >= *threshold;
}

std::vector<double> ScrubDecodeParameterLists::decodeTarget(double runningTarget, double target, double displayed,
    double frameInterval, double pixelTolerance,
    bool allowsRestart)
{
    const bool restart = allowsRestart && isKeyframeJump(runningTarget, target, frameInterval, pixelTolerance);
    return { runningTarget,
        target,
        displayed,
        frameInterval,
        ScrubCachePolicy::cheapDecodeFrameCount(),
        ScrubCachePolicy::restartCostInFrames(),
        restart ? 1.0 : 0.0 };
}

std::vector<double> ScrubDecodeParameterLists::decodePlan(double target, double displayed, double frameInterval,
    double pixelTolerance, bool supportsJumpPreview)
{
    const bool jump = supportsJumpPreview && isKeyframeJump(displayed, target, frameInterval, pixelTolerance);
    return { target, displayed, frameInterval, ScrubCachePolicy::cheapDecodeFrameCount(), jump ? 1.0 : 0.0 };
}

} // namespace orvan
