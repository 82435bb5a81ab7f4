#pragma once

#include <cstdint>
#include <optional>

namespace orvan {

// How precisely a seek or scrub target must be reached, and how its frames may
// be shown on the way. Whether a particular keyframe is accepted is decided
// by the keyframe acceptance rule, which reads these fields.
struct ApproximateSeekPolicy {
    // The kind of input or purpose a target serves.
    class Acquisition {
    public:
        enum class Kind {
            // A switch to the video track with the given id.
            videoTrack,
            standard,
            // A press on the timeline: the only target whose fast seek may be
            // retired early, where the engine supports retiring press seeks.
            timelinePress,
            keyboardPress,
            // An ordered preview, whose frames follow the direction of travel.
            ordered,
            // Ordered, after a starting phase that admits an initial
            // acquisition of the first target.
            orderedWithInitialAcquisition,
        };

        static constexpr Acquisition videoTrack(std::int64_t id) { return Acquisition(Kind::videoTrack, id); }
        static constexpr Acquisition standard() { return Acquisition(Kind::standard, {}); }
        static constexpr Acquisition timelinePress() { return Acquisition(Kind::timelinePress, {}); }
        static constexpr Acquisition keyboardPress() { return Acquisition(Kind::keyboardPress, {}); }
        static constexpr Acquisition ordered() { return Acquisition(Kind::ordered, {}); }
        static constexpr Acquisition orderedWithInitialAcquisition()
        {
            return Acquisition(Kind::orderedWithInitialAcquisition, {});
        }

        constexpr Kind kind() const { return kind_; }
        // The track id of a video track acquisition; absent for the others.
        constexpr std::optional<std::int64_t> videoTrackID() const { return videoTrackID_; }
        constexpr bool followsDirection() const
        {
            return kind_ == Kind::ordered || kind_ == Kind::orderedWithInitialAcquisition;
        }

        constexpr bool operator==(const Acquisition&) const = default;

    private:
        constexpr Acquisition(Kind kind, std::optional<std::int64_t> videoTrackID)
            : kind_(kind)
            , videoTrackID_(videoTrackID)
        {
        }

        Kind kind_;
        std::optional<std::int64_t> videoTrackID_;
    };

    // Note the argument order: the origin comes before the acquisition.
    constexpr ApproximateSeekPolicy(double maximumKeyframeError, double decisionInterval,
        bool allowsIntermediaryFrames, std::optional<double> progressOrigin,
        Acquisition acquisition)
        : maximumKeyframeError(maximumKeyframeError)
        , decisionInterval(decisionInterval)
        , allowsIntermediaryFrames(allowsIntermediaryFrames)
        , acquisition(acquisition)
        , progressOrigin(progressOrigin)
    {
    }

    // Exact targets, frames shown on the way; what callers get when they name none.
    static constexpr ApproximateSeekPolicy exactWithIntermediaryFrames()
    {
        return ApproximateSeekPolicy(0, 0, true, std::nullopt, Acquisition::standard());
    }
    static constexpr ApproximateSeekPolicy exactWithoutIntermediaryFrames()
    {
        return ApproximateSeekPolicy(0, 0, false, std::nullopt, Acquisition::standard());
    }
    static constexpr ApproximateSeekPolicy orderedPreview()
    {
        return ApproximateSeekPolicy(0, 0, true, std::nullopt, Acquisition::ordered());
    }
    static constexpr ApproximateSeekPolicy videoTrack(std::int64_t id)
    {
        return ApproximateSeekPolicy(0, 0, false, std::nullopt, Acquisition::videoTrack(id));
    }

    // False for a NaN in either field: the comparisons fail for it.
    constexpr bool acceptsKeyframes() const { return maximumKeyframeError >= 0 && decisionInterval > 0; }
    constexpr std::optional<std::int64_t> videoTrackID() const { return acquisition.videoTrackID(); }

    constexpr bool operator==(const ApproximateSeekPolicy&) const = default;

    // Seconds between the target and a keyframe that may stand in for it;
    // negative means never.
    double maximumKeyframeError;
    // Seconds after the request went in flight during which a keyframe may
    // still be accepted; zero or negative means never.
    double decisionInterval;
    bool allowsIntermediaryFrames;
    Acquisition acquisition;
    // When present, an accepted keyframe must lie strictly on the target's
    // side of this position, so the picture moves towards the target.
    std::optional<double> progressOrigin;
};

} // namespace orvan
