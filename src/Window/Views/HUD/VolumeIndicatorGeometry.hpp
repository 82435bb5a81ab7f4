#pragma once

#include "Window/Animation/AnimationCurve.hpp"

#include <QRectF>
#include <QString>

namespace orvan {

// What the volume indicator shows for a volume in percent and a mute state.
struct VolumeIndicatorPresentation {
    static constexpr double labelHeight = 18;

    double volume = 100;
    bool isMuted = false;

    // The volume held to 0…100, a NaN counting as 0.
    double boundedVolume() const;
    // How full the gauge is, 0…1.
    double fraction() const;
    // "13%" for 12.5: the bounded volume rounded half away from zero.
    QString labelText() const;
    // The level's height in a gauge of height h: none when muted.
    double levelHeight(double height) const;
    // The label box's distance from the bottom in a gauge of height h; it
    // rides up with the level, muted or not.
    double labelY(double height) const;

    bool operator==(const VolumeIndicatorPresentation&) const = default;
};

namespace VolumeIndicatorGeometry {

// The indicator's resting frame in a container of that size (y down): at
// the right edge, centred on the area above the control strip in a short
// container and on the whole container in a tall one.
QRectF frame(const QSizeF& container);

} // namespace VolumeIndicatorGeometry

enum class VolumeIndicatorTransitionTiming {
    easeIn,
    easeOut,
};

AnimationCurve curveOf(VolumeIndicatorTransitionTiming timing);

// Where a hidden indicator starts before it slides in, and where a leaving
// one goes: moved right of the resting frame, transparent.
struct VolumeIndicatorTransitionPlan {
    double xOffset = 0;
    double alpha = 0;
    VolumeIndicatorTransitionTiming timing = VolumeIndicatorTransitionTiming::easeOut;

    static VolumeIndicatorTransitionPlan appearanceStart(bool translationEnabled);
    static VolumeIndicatorTransitionPlan dismissalTarget(bool translationEnabled);

    bool operator==(const VolumeIndicatorTransitionPlan&) const = default;
};

} // namespace orvan
