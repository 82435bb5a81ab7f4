#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Model/Anchors/PausedEngineSettlement.hpp"
#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace orvan {

// Where a seek stands: waiting to be sent, with the command worker, waiting
// for the frame its command caused, waiting for that frame's draw and a
// stable paused engine; or failed, until it is retried or superseded.
struct PositionSeekProgress {
    struct AwaitingTransport {
        bool operator==(const AwaitingTransport&) const = default;
    };
    struct AwaitingCommandWorker {
        bool operator==(const AwaitingCommandWorker&) const = default;
    };
    struct AwaitingExactPublication {
        MPVDecoderFrameEvidence evidence;
        bool operator==(const AwaitingExactPublication&) const = default;
    };
    struct AwaitingSettlement {
        bool operator==(const AwaitingSettlement&) const = default;
    };
    struct Failed {
        bool operator==(const Failed&) const = default;
    };
    using Value = std::variant<AwaitingTransport, AwaitingCommandWorker, AwaitingExactPublication, AwaitingSettlement,
        Failed>;

    static PositionSeekProgress awaitingTransport() { return { AwaitingTransport {} }; }
    static PositionSeekProgress awaitingCommandWorker() { return { AwaitingCommandWorker {} }; }
    static PositionSeekProgress awaitingExactPublication(MPVDecoderFrameEvidence evidence)
    {
        return { AwaitingExactPublication { std::move(evidence) } };
    }
    static PositionSeekProgress awaitingSettlement() { return { AwaitingSettlement {} }; }
    static PositionSeekProgress failed() { return { Failed {} }; }

    template <class Case>
    bool is() const
    {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }

    bool operator==(const PositionSeekProgress&) const = default;

    Value value;
};

// One seek, or one pause correction when it carries the pause it corrects.
struct PositionSeekSession {
    PositionOperationToken token;
    double target = 0; // seconds
    // Exact: the frame at the target; otherwise a keyframe seek.
    bool accurate = false;
    PositionSeekProgress progress = PositionSeekProgress::awaitingTransport();
    std::optional<PauseOperationIdentity> pauseCorrection {};

    bool operator==(const PositionSeekSession&) const = default;
};

// The running seek with what it has proven so far.
struct PositionSeekOperation {
    PositionSeekSession session;
    // Where the picture its command showed puts the seek (ShownPicturePosition),
    // once its evidence came.
    std::optional<double> shownPosition {};
    std::optional<std::uint64_t> acceptedPublicationSerial {};
    bool acceptedPublicationWasDrawn = false;
    // Two paused, finite engine samples within 0.001 s make the stable position.
    PausedEngineSettlement pausedEngineSettlement {};

    bool operator==(const PositionSeekOperation&) const = default;
};

} // namespace orvan
