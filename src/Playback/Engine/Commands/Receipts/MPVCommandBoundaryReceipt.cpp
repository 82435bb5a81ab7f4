/*
 * Reduces the events of one engine command to a success, a failure or a loss of evidence. A seek
 * starts in the Seek state and any other command in Restart; observe() alone moves the state on
 * from there, while result() and recoveryReason() only read it. Failure is a result of false, but
 * lost evidence gives no result at all and shows up through its recovery reason instead.
 */
#include "Playback/Engine/Commands/Receipts/MPVCommandBoundaryReceipt.hpp"

namespace orvan {

std::optional<MPVDecoderFrameEvidence> MPVSeekSettlement::evidence(const MPVDecoderTicket& ticket, double target,
    bool paused, bool accurate, std::uint64_t commandID, std::optional<double> settledEnginePosition) const
{
    if (!isComplete() || !ticket.isCurrent())
        return std::nullopt;
    return MPVDecoderFrameEvidence {
        .ticket = ticket,
        .commandID = commandID,
        .command = MPVDecoderFrameEvidence::Seek { target, accurate },
        .paused = paused,
        .settledEnginePosition = settledEnginePosition,
    };
}

// Keep these texts in step with the parser below: every reason but queueOverflow is written as
// settlementTimedOut, so a further enumerator needs its own branch.
std::string_view MPVCommandBoundaryReceipt::rawValue(RecoveryReason reason)
{
    return reason == RecoveryReason::queueOverflow ? "queueOverflow" : "settlementTimedOut";
}

std::optional<MPVCommandBoundaryReceipt::RecoveryReason> MPVCommandBoundaryReceipt::recoveryReason(std::string_view rawValue)
{
    if (rawValue == "queueOverflow")
        return RecoveryReason::queueOverflow;
    if (rawValue == "settlementTimedOut")
        return RecoveryReason::settlementTimedOut;
    return std::nullopt;
}

MPVCommandBoundaryReceipt::MPVCommandBoundaryReceipt(bool seek)
    : state_(seek ? State(Seek {}) : State(Restart {}))
{
}

std::optional<bool> MPVCommandBoundaryReceipt::result() const
{
    if (const auto* seek = std::get_if<Seek>(&state_))
        return seek->settlement.isComplete() ? std::optional<bool>(true) : std::nullopt;
    if (const auto* restart = std::get_if<Restart>(&state_))
        return restart->settlement.isComplete() ? std::optional<bool>(true) : std::nullopt;
    // Completion here means the seek's restart has arrived, not that the command worked, so the
    // answer is false.
    if (const auto* failedSeek = std::get_if<FailedSeekAwaitingRestart>(&state_))
        return failedSeek->settlement.isComplete() ? std::optional<bool>(false) : std::nullopt;
    if (std::holds_alternative<Failed>(state_))
        return false;
    return std::nullopt;
}

std::optional<MPVCommandBoundaryReceipt::RecoveryReason> MPVCommandBoundaryReceipt::recoveryReason() const
{
    if (const auto* lost = std::get_if<Lost>(&state_))
        return lost->reason;
    return std::nullopt;
}

void MPVCommandBoundaryReceipt::observe(const Event& event)
{
    // Final states swallow later events, so a restart that arrives after a timeout cannot turn a
    // lost command into a success.
    if (std::holds_alternative<Lost>(state_) || std::holds_alternative<Failed>(state_))
        return;

    using Kind = Event::Kind;
    switch (event.kind) {
    case Kind::retired:
    case Kind::ended:
        state_ = Failed {};
        return;
    case Kind::evidenceLost:
        state_ = Lost { RecoveryReason::queueOverflow };
        return;
    case Kind::settlementExpired:
        state_ = Lost { RecoveryReason::settlementTimedOut };
        return;
    case Kind::reply:
    case Kind::seek:
    case Kind::restart:
        break;
    }

    if (auto* seek = std::get_if<Seek>(&state_)) {
        MPVSeekSettlement& settlement = seek->settlement;
        if (event.kind == Kind::reply && event.replyCode < 0) {
            if (settlement.pipeline == MPVSeekSettlement::Pipeline::seeking) {
                // The refusal is stored as the observed reply, so only the restart is still
                // missing: seek, reply -1, restart gives false at the third event, not the second.
                state_ = FailedSeekAwaitingRestart { { MPVSeekSettlement::Pipeline::seeking, true } };
            } else {
                // No seek is in progress, because none was reported or its restart has already
                // come, so there is nothing left to wait for.
                state_ = Failed {};
            }
        } else if (event.kind == Kind::reply) {
            settlement.observeReply();
        } else if (event.kind == Kind::seek) {
            settlement.observeSeek();
        } else {
            settlement.observeRestart();
        }
    } else if (auto* restart = std::get_if<Restart>(&state_)) {
        if (event.kind == Kind::reply && event.replyCode < 0) {
            state_ = Failed {};
        } else if (event.kind == Kind::reply) {
            restart->settlement.observeCommandReply();
        } else if (event.kind == Kind::restart) {
            restart->settlement.observePlaybackRestart();
        }
    } else if (auto* failedSeek = std::get_if<FailedSeekAwaitingRestart>(&state_)) {
        // The settlement entered this state as seeking with its reply seen, so a restart alone
        // completes it and a second refusal changes nothing.
        MPVSeekSettlement& settlement = failedSeek->settlement;
        if (event.kind == Kind::reply && event.replyCode >= 0) {
            settlement.observeReply();
        } else if (event.kind == Kind::seek) {
            settlement.observeSeek();
        } else if (event.kind == Kind::restart) {
            settlement.observeRestart();
        }
    }
}

} // namespace orvan
