#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"

#include <optional>
#include <utility>

namespace orvan {

// The outcome of a proven seek.
class MPVSeekResult final {
public:
    enum class Kind {
        settled, // the seek settled and the engine position was sampled
        confirmedScrubGoal, // the engine confirmed the goal it decoded, now the target
        failed,
    };

    static MPVSeekResult settled(MPVDecoderFrameEvidence evidence) { return { Kind::settled, std::move(evidence) }; }
    static MPVSeekResult confirmedScrubGoal(MPVDecoderFrameEvidence evidence)
    {
        return { Kind::confirmedScrubGoal, std::move(evidence) };
    }
    static MPVSeekResult failed() { return { Kind::failed, std::nullopt }; }

    Kind kind() const { return kind_; }
    // The evidence as carried, current or not.
    const std::optional<MPVDecoderFrameEvidence>& payload() const { return payload_; }
    // The evidence while its ticket is current; none for a failure and for
    // stale evidence.
    std::optional<MPVDecoderFrameEvidence> evidence() const
    {
        if (payload_ && payload_->ticket.isCurrent())
            return payload_;
        return std::nullopt;
    }
    bool completed() const { return payload_ && payload_->ticket.isCurrent(); }

    bool operator==(const MPVSeekResult&) const = default;

private:
    MPVSeekResult(Kind kind, std::optional<MPVDecoderFrameEvidence> payload)
        : kind_(kind)
        , payload_(std::move(payload))
    {
    }

    Kind kind_;
    std::optional<MPVDecoderFrameEvidence> payload_;
};

} // namespace orvan
