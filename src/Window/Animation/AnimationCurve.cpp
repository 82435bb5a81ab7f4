#include "Window/Animation/AnimationCurve.hpp"

#include "Shared/NonNumbers.hpp"

#include <cmath>

namespace orvan::AnimationCurves {

namespace {

struct ControlPoints {
    double x1, y1, x2, y2;
};

// One coordinate of the Bézier with end points 0 and 1 and the given inner
// control values, at parameter s.
double bezier(double s, double first, double second)
{
    const double inverse = 1 - s;
    return 3 * inverse * inverse * s * first + 3 * inverse * s * s * second + s * s * s;
}

double bezierSlope(double s, double first, double second)
{
    const double inverse = 1 - s;
    return 3 * inverse * inverse * first + 6 * inverse * s * (second - first) + 3 * s * s * (1 - second);
}

// The curve's y where its x is the given time: Newton steps from the time
// itself, falling back to bisection where the slope is too flat to trust.
double solve(const ControlPoints& points, double time)
{
    double s = time;
    for (int step = 0; step < 8; ++step) {
        const double error = bezier(s, points.x1, points.x2) - time;
        if (std::abs(error) < 1e-9)
            return bezier(s, points.y1, points.y2);
        const double slope = bezierSlope(s, points.x1, points.x2);
        if (std::abs(slope) < 1e-6)
            break;
        s -= error / slope;
    }
    double low = 0;
    double high = 1;
    s = time;
    for (int step = 0; step < 60 && high - low > 1e-12; ++step) {
        if (bezier(s, points.x1, points.x2) < time)
            low = s;
        else
            high = s;
        s = (low + high) / 2;
    }
    return bezier(s, points.y1, points.y2);
}

} // namespace

double progress(AnimationCurve curve, double time)
{
    const double t = NonNumbers::clamped(time, 0, 1);
    switch (curve) {
    case AnimationCurve::linear:
        return t;
    case AnimationCurve::easeIn:
        return solve({ 0.42, 0, 1, 1 }, t);
    case AnimationCurve::easeOut:
        return solve({ 0, 0, 0.58, 1 }, t);
    case AnimationCurve::easeInEaseOut:
        return solve({ 0.42, 0, 0.58, 1 }, t);
    }
    return t;
}

} // namespace orvan::AnimationCurves
