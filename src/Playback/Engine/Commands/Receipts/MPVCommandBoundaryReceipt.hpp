#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace orvan {

// Where a seek-like command stands: it settles only after the engine reported
// the seek, the playback restart that followed it, and a positive reply (the
// reply in any order relative to the other two).
struct MPVSeekSettlement {
    enum class Pipeline { awaitingSeek,
        seeking,
        restarted };

    Pipeline pipeline = Pipeline::awaitingSeek;
    bool replyObserved = false;

    bool isComplete() const { return pipeline == Pipeline::restarted && replyObserved; }
    void observeReply() { replyObserved = true; }
    void observeSeek() { pipeline = Pipeline::seeking; }
    // A restart counts only for a seek the engine reported.
    void observeRestart()
    {
        if (pipeline == Pipeline::seeking)
            pipeline = Pipeline::restarted;
    }

    // Seek evidence, once the settlement is complete and the ticket current.
    std::optional<MPVDecoderFrameEvidence> evidence(const MPVDecoderTicket& ticket, double target, bool paused,
        bool accurate, std::uint64_t commandID, std::optional<double> settledEnginePosition) const;

    bool operator==(const MPVSeekSettlement&) const = default;
};

// Any other command settles on a positive reply and a playback restart.
struct MPVCommandRestartSettlement {
    bool commandReplyObserved = false;
    bool playbackRestartObserved = false;

    bool isComplete() const { return commandReplyObserved && playbackRestartObserved; }
    void observeCommandReply() { commandReplyObserved = true; }
    void observePlaybackRestart() { playbackRestartObserved = true; }

    bool operator==(const MPVCommandRestartSettlement&) const = default;
};

// The state machine of one command on a private engine client, fed with the
// engine's events until it has a result or its evidence is lost. Lost and
// failed are final.
class MPVCommandBoundaryReceipt final {
public:
    enum class RecoveryReason { queueOverflow,
        settlementTimedOut };
    static std::string_view rawValue(RecoveryReason reason);
    static std::optional<RecoveryReason> recoveryReason(std::string_view rawValue);

    struct Seek {
        MPVSeekSettlement settlement;
        bool operator==(const Seek&) const = default;
    };
    struct Restart {
        MPVCommandRestartSettlement settlement;
        bool operator==(const Restart&) const = default;
    };
    // The reply refused the command while the engine was already seeking:
    // the restart of that seek must still arrive before the result (false).
    struct FailedSeekAwaitingRestart {
        MPVSeekSettlement settlement;
        bool operator==(const FailedSeekAwaitingRestart&) const = default;
    };
    struct Lost {
        RecoveryReason reason = RecoveryReason::queueOverflow;
        bool operator==(const Lost&) const = default;
    };
    struct Failed {
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Seek, Restart, FailedSeekAwaitingRestart, Lost, Failed>;

    struct Event {
        enum class Kind { reply,
            seek,
            restart,
            retired,
            evidenceLost,
            settlementExpired,
            ended };
        Kind kind = Kind::reply;
        int replyCode = 0; // the reply's libmpv result, for `reply`

        static Event reply(int code) { return { Kind::reply, code }; }
        static Event of(Kind kind) { return { kind, 0 }; }
        bool operator==(const Event&) const = default;
    };

    // Seek-like commands wait for seek, restart and reply; others for reply
    // and restart.
    explicit MPVCommandBoundaryReceipt(bool seek);

    const State& state() const { return state_; }
    // True or false once settled; none while pending or lost.
    std::optional<bool> result() const;
    bool hasLostEvidence() const { return std::holds_alternative<Lost>(state_); }
    std::optional<RecoveryReason> recoveryReason() const;
    bool awaitsRestartAfterFailure() const { return std::holds_alternative<FailedSeekAwaitingRestart>(state_); }
    // A seek-like command the engine accepted but has not yet shown a seek for.
    bool awaitsSeekAfterReply() const
    {
        const auto* seek = std::get_if<Seek>(&state_);
        return seek && seek->settlement.replyObserved
            && seek->settlement.pipeline == MPVSeekSettlement::Pipeline::awaitingSeek;
    }

    void observe(const Event& event);

    bool operator==(const MPVCommandBoundaryReceipt&) const = default;

private:
    State state_;
};

} // namespace orvan
