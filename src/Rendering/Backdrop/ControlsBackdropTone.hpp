#pragma once

#include "Rendering/Backdrop/ControlsBackdropSettings.hpp"

namespace orvan {

// How the backdrop lifts dark colours and holds down bright ones so the
// controls stay legible: below the shadow knee black rises towards the
// black lift, above the highlight knee white falls by the white reduction,
// each blended from the band's bottom value to its top value. Every value
// is clamped so the adjustment curve stays defined (a lift never exceeds
// its knee, a reduction never the span above its knee); a value that is
// not a number counts as the bottom of its range.
struct ControlsBackdropTone {
    float shadowKnee = 0;
    float highlightKnee = 0;
    float bottomBlackLift = 0;
    float topBlackLift = 0;
    float bottomWhiteReduction = 0;
    float topWhiteReduction = 0;

    static ControlsBackdropTone make(const ControlsBackdropSettings& settings);

    bool operator==(const ControlsBackdropTone&) const = default;
};

} // namespace orvan
