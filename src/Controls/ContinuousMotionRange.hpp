#pragma once

namespace orvan {

// The closed range a continuous motion keeps its value in.
struct ContinuousMotionRange {
    double lower = 0;
    double upper = 0;

    // Written out rather than std::clamp, which requires lower <= upper; a
    // range that collapsed to a point or turned round still yields a value.
    double clamp(double value) const
    {
        if (value < lower)
            value = lower;
        if (value > upper)
            value = upper;
        return value;
    }

    bool operator==(const ContinuousMotionRange&) const = default;
};

} // namespace orvan
