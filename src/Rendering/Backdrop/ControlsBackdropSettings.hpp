#pragma once

namespace orvan {

// The policy values the controls backdrop is drawn with, read afresh for
// every draw so that a reloaded policy shows at the next frame. Radii and
// the strip height are in points; levels on the 0–255 scale of 8-bit video;
// knees are luma from 0 to 1. Nothing here is range-checked: the layout and
// the tone values guard every value before it becomes a size or a uniform.
struct ControlsBackdropSettings {
    bool usesSystemBackgroundBlur = false;
    double stripHeight = 60;
    double topBlurRadius = 20;
    double bottomBlurRadius = 40;
    double highlightCompressionKnee = 0.55;
    double shadowLiftKnee = 0.3;
    double topBlackLevel = 8;
    double topWhiteLevel = 208;
    double bottomBlackLevel = 2;
    double bottomWhiteLevel = 240;

    static ControlsBackdropSettings current();

    bool operator==(const ControlsBackdropSettings&) const = default;
};

} // namespace orvan
