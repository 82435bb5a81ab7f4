#pragma once

#include <vector>

namespace orvan {

// The lists that steer the engine framework's scrub decode. Times in
// seconds; the pixel tolerance is how much media time one pixel of the
// scrub bar stands for.
struct ScrubDecodeParameterLists {
    // [running target, target, displayed, frame interval, cheap decode
    // frames, restart cost in frames, restart]: restart is 1 when allowed and
    // the target moved a keyframe jump away from the running target.
    static std::vector<double> decodeTarget(double runningTarget, double target, double displayed, double frameInterval,
        double pixelTolerance, bool allowsRestart);
    // [target, displayed, frame interval, cheap decode frames, jump]: jump
    // is 1 when jump previews are supported and the target lies a keyframe
    // jump away from the picture on screen.
    static std::vector<double> decodePlan(double target, double displayed, double frameInterval, double pixelTolerance,
        bool supportsJumpPreview);

    // |to - from| reaches the larger of the frame and pixel jump distances.
    // A distance that is not a number is left out of the larger; with both
    // out, or a gap that is not a number, there is no jump.
    static bool isKeyframeJump(double from, double to, double frameInterval, double pixelTolerance);
};

} // namespace orvan
