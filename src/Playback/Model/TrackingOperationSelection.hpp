#pragma once

#include <optional>

namespace orvan {

// A choice made on the tracking ladder, for the tracking interaction to carry out.
class TrackingOperationSelection {
public:
    enum class Kind {
        // Track at the signed rate (negative is backward).
        track,
        // The ladder reached 0.
        pause,
        // The ladder reached the preferred speed: ordinary playback resumes.
        playAtPreferredSpeed,
    };

    static constexpr TrackingOperationSelection track(double rate) { return { Kind::track, rate }; }
    static constexpr TrackingOperationSelection pause() { return { Kind::pause, std::nullopt }; }
    static constexpr TrackingOperationSelection playAtPreferredSpeed()
    {
        return { Kind::playAtPreferredSpeed, std::nullopt };
    }

    constexpr Kind kind() const { return kind_; }
    // The rate of a track selection; absent for the others.
    constexpr std::optional<double> rate() const { return rate_; }

    constexpr bool operator==(const TrackingOperationSelection&) const = default;

private:
    constexpr TrackingOperationSelection(Kind kind, std::optional<double> rate)
        : kind_(kind)
        , rate_(rate)
    {
    }

    Kind kind_;
    std::optional<double> rate_;
};

} // namespace orvan
