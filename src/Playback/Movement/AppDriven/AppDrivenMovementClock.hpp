#pragma once

namespace orvan {

// The logical clock of app-driven movement: a line through (startedAt,
// anchor) with slope rate, read clamped to the media. The anchor is kept
// unclamped so a clock made outside the media still reads sensibly.
struct AppDrivenMovementClock {
    double anchor = 0; // media seconds at startedAt
    double startedAt = 0; // seconds of the clock source
    double rate = 0; // media seconds per clock second; negative moves backward
    double duration = 0; // media seconds, never negative

    AppDrivenMovementClock() = default;
    AppDrivenMovementClock(double anchor, double startedAt, double rate, double duration);

    // Times before startedAt read as startedAt.
    double position(double now) const;
    // Keeps the position at that time and takes the new slope from there.
    void rebase(double at, double newRate);
    // Jumps to a (clamped) position at that time, keeping the rate.
    void setPosition(double position, double at);

    bool operator==(const AppDrivenMovementClock&) const = default;
};

} // namespace orvan
