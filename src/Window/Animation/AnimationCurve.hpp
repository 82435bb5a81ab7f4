#pragma once

namespace orvan {

// How an animated value moves from its start to its end: the four standard
// timing curves, as cubic Béziers from (0, 0) to (1, 1).
enum class AnimationCurve {
    linear,
    easeIn, // (0.42, 0) (1, 1)
    easeOut, // (0, 0) (0.58, 1)
    easeInEaseOut, // (0.42, 0) (0.58, 1)
};

namespace AnimationCurves {

// The share of the change done at the given share of the time; the time is
// held to [0, 1], a NaN counting as 0.
double progress(AnimationCurve curve, double time);

} // namespace AnimationCurves

} // namespace orvan
