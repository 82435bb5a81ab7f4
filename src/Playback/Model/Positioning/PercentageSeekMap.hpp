#pragma once

#include <cstdint>
#include <map>

namespace orvan {

// Where the digit keys seek: digit n goes to n tenths of the duration until a
// seek for that digit has settled; from then on the digit goes back to where
// that seek actually landed, so pressing it again shows the same picture
// instead of searching anew.
struct PercentageSeekMap {
    // A position in whole milliseconds, so positions a rounding apart compare equal.
    struct Position {
        std::int64_t milliseconds = 0;

        // Rounded to the nearest millisecond, halves away from zero. A time
        // that is not a number is 0; one past the 64-bit range stops at its end.
        static Position fromSeconds(double seconds);
        double seconds() const { return static_cast<double>(milliseconds) / 1000.0; }

        bool operator==(const Position&) const = default;
    };

    // The remembered position of a digit, or else its share of the duration
    // (never before 0, never past a positive duration).
    Position destination(std::int64_t digit, double duration) const;
    void recordResolvedPosition(double seconds, std::int64_t digit);
    void reset();

    bool operator==(const PercentageSeekMap&) const = default;

    std::map<std::int64_t, Position> resolvedPositions {};
};

} // namespace orvan
