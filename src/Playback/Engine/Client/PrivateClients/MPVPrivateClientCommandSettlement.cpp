/*
 * Submits a command, then feeds the client's events to a boundary object until that object has a
 * result, loses its evidence or runs out of time. Wait carries the state of one such run from
 * submission through the event loop to the trace records. The client's queue is emptied before the
 * submission, so old events cannot be taken for this command's. Afterwards a proven success
 * returns the boundary, an ignored or failed command returns none, and an unproven one is kept by
 * the domain together with its client.
 */
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClientCommandSettlement.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Log.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClient.hpp"
#include "Playback/Engine/Commands/MPVCommandText.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <cmath>
#include <cstdlib>

namespace orvan {

using Event = MPVCommandBoundaryReceipt::Event;

// Lives for one call of commandAndWaitForRestart: it refers to the caller's command and borrows
// the client's handle, so it must not be stored. The ceiling is fixed at submission, while
// deadline and ignoredBy stay empty until something in the loop arms them.
struct MPVPrivateClientCommandSettlement::Wait {
    const Command& command;
    MPVDecoderTicket ticket;
    std::uint64_t requestID = 0;
    mpv_handle* client = nullptr;
    std::shared_ptr<MPVNativeCommandBoundary> boundary {};
    double eventWait = 0;
    double ceiling = 0;
    std::optional<double> deadline {};
    // Armed by the reply of a command the engine may ignore.
    std::optional<double> ignoredBy {};
    bool mayBeIgnored = false;
    bool aborted = false;
    bool replyObserved = false;
    bool ignored = false;

    // The ids every record of this command carries.
    PlaybackTraceEvent traceEvent(PlaybackTracePayload payload = {}) const
    {
        PlaybackTraceEvent event {
            .operationID = command.generation,
            .requestID = requestID,
            .generationID = command.generation,
            .payload = std::move(payload),
        };
        return event;
    }
    std::optional<double> requestedPosition() const
    {
        // A command without arguments has no position, and front() must not be called on an empty
        // vector.
        if (command.arguments.empty())
            return std::nullopt;
        return DecimalText::number(command.arguments.front());
    }
    PlaybackTracePayload decoderPayload() const
    {
        return { { "decoderCore", ticket.coreIdentity().toString() }, { "decoderBoundary", ticket.revision() } };
    }
};

MPVPrivateClientCommandSettlement::MPVPrivateClientCommandSettlement(MPVClientAPI& api,
    std::shared_ptr<MPVDecoderExecutionDomain> execution, const Clock& clock)
    : api_(api)
    , execution_(std::move(execution))
    , clock_(clock)
{
}

double MPVPrivateClientCommandSettlement::retirableEventWait() const
{
    // The framework's seeks are looked at more often while the user scrubs;
    // a policy value that is no usable interval falls back to the ordinary.
    const double interval = AppPolicy::Playback::ScrubCache::seekAbortPollInterval();
    // With the ordinary wait at 0.05, a policy of 0.01 is used as it stands, while 0.2, 0 or NaN
    // gives 0.05. The policy can shorten the wait but not lengthen it.
    if (!std::isfinite(interval) || !(interval > 0) || interval > eventWait)
        return eventWait;
    return interval;
}

bool MPVPrivateClientCommandSettlement::stillWanted(const Operation& operation, const MPVDecoderTicket& ticket) const
{
    // An operation without an isCurrent function counts as no longer wanted.
    return operation.isCurrent && operation.isCurrent() && execution_->isCurrent(ticket);
}

std::optional<int> MPVPrivateClientCommandSettlement::submitCommandIfCurrent(const Operation& operation,
    const MPVDecoderTicket& ticket, const std::function<int()>& submission)
{
    // A call from another thread is a programming error, so the program stops rather than submit
    // out of the queue's order.
    if (!execution_->isOnQueue()) {
        Log::write("private-client command submitted off the decoder queue");
        std::abort();
    }
    if (!stillWanted(operation, ticket))
        return std::nullopt;
    return submission();
}

void MPVPrivateClientCommandSettlement::drain(mpv_handle* client)
{
    // Whatever an earlier use of the client left behind is not this command's.
    for (;;) {
        const mpv_event* event = api_.waitEvent(client, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            return;
    }
}

std::shared_ptr<MPVNativeCommandBoundary> MPVPrivateClientCommandSettlement::commandAndWaitForRestart(
    const Command& command, MPVPrivateClient& client, const Operation& operation, MPVSeekCommandSupport support)
{
    // A ticket given by the caller continues a boundary already begun; without one, a new boundary
    // begins here under the operation's owner.
    const MPVDecoderTicket ticket = command.ticket ? *command.ticket : execution_->begin(operation.owner);
    drain(client.get());
    // Counted up even if the submission is then refused, so no two commands of this object share
    // an id and a late reply cannot match a newer command.
    transitionRequestID_ += 1;
    Wait wait { .command = command, .ticket = ticket, .requestID = transitionRequestID_, .client = client.get() };

    const auto vector = MPVSeekCommandArguments::native(command.name, command.arguments, command.retirablePreview, support);
    const auto submitted = submitCommandIfCurrent(operation, ticket,
        [&] { return api_.commandAsync(wait.client, wait.requestID, vector); });
    // Nothing reached the engine, so there is nothing to wait for or retain.
    if (!submitted)
        return nullptr;

    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::command, "frame.commandSubmitted", [&] {
        auto event = wait.traceEvent(wait.decoderPayload());
        if (command.name == "seek")
            event.requestedPosition = wait.requestedPosition();
        event.payload.emplace("command", command.name);
        event.payload.emplace("nativeCommand", vector.front());
        event.payload.emplace("arguments", MPVCommandText::joined(command.arguments));
        event.payload.emplace("result", *submitted);
        return event;
    });
    // A negative status means the engine did not accept the command, so no reply will follow and
    // waiting would only run into the ceiling.
    if (*submitted < 0)
        return nullptr;

    const bool seekLike = command.name == "seek" || command.name == "frame-back-step";
    const bool acceptsRetirement = MPVSeekCommandArguments::acceptsRetirement(vector);
    // Shared, because an unsettled boundary outlives this call in the domain's keeping.
    wait.boundary = std::make_shared<MPVNativeCommandBoundary>(wait.client, wait.requestID, seekLike, acceptsRetirement);
    wait.eventWait = acceptsRetirement ? retirableEventWait() : eventWait;
    wait.ceiling = clock_.now() + settlementCeiling;
    // Decided by the translated name, since that is the command the engine received.
    wait.mayBeIgnored = vector.front() == "frame-back-step";
    await(wait, operation);

    // This comes before the result check: an ignored step has no result either and would otherwise
    // be retained as lost, blocking the domain for a command that did nothing.
    if (wait.ignored)
        return nullptr;
    // No result means unproven, and the boundary is retained. A false result is a settled failure
    // and needs no retaining. A true one still counts for nothing if the request was superseded
    // during the wait.
    const auto result = wait.boundary->result();
    if (!result) {
        retainLost(wait, client);
        return nullptr;
    }
    if (!*result || !stillWanted(operation, ticket))
        return nullptr;
    return wait.boundary;
}

void MPVPrivateClientCommandSettlement::await(Wait& wait, const Operation& operation)
{
    auto& boundary = *wait.boundary;
    auto& trace = PlaybackTrace::shared();
    for (;;) {
        // Checked before the clock, so evidence that arrived in the last pass counts even when the
        // time has run out meanwhile.
        if (boundary.result() || boundary.hasLostEvidence())
            return;
        const double now = clock_.now();
        // A framework seek is aborted again on every pass: the framework may
        // retire it at any moment.
        if ((!wait.aborted || boundary.acceptsRetirement()) && !stillWanted(operation, wait.ticket)) {
            // The abort is a request: the loop goes on listening until events settle the command
            // or the deadline passes.
            api_.abortAsyncCommand(wait.client, wait.requestID);
            wait.aborted = true;
            // Set once, since repeated aborts would otherwise push it on for ever. A command
            // submitted at 0 and abandoned at 29 has until 34, although its ceiling was 30.
            if (!wait.deadline)
                wait.deadline = now + settlementDeadline;
        }
        if (!wait.deadline && boundary.awaitsRestartAfterFailure())
            wait.deadline = now + settlementDeadline;
        // Once armed, the deadline alone counts: an abandoned command gets
        // its full time for the engine's acknowledgement.
        if (wait.deadline ? now >= *wait.deadline : now >= wait.ceiling)
            return;
        // A successful reply at 2.0 arms this for 2.5. If the boundary has seen a seek by then,
        // the step was taken and the wait goes on as usual.
        if (wait.ignoredBy && now >= *wait.ignoredBy && boundary.receipt().awaitsSeekAfterReply()) {
            wait.ignored = true;
            return;
        }

        // The event belongs to libmpv and is valid only until the next wait on this client, so
        // everything needed from it is read within this pass.
        const mpv_event* event = api_.waitEvent(wait.client, wait.eventWait);
        if (!event || event->event_id == MPV_EVENT_NONE)
            continue;
        trace.record(PlaybackTraceCategory::mpvEvent, "frame.privateEventReceived", [&] {
            return wait.traceEvent({ { "eventID", static_cast<std::int64_t>(event->event_id) }, { "error", event->error } });
        });
        // A private client also hears the seeks and restarts of every other
        // client. A stock command is answered before the engine starts the
        // seek it causes, so what comes before its reply is someone else's.
        const bool seekOrRestart = event->event_id == MPV_EVENT_SEEK || event->event_id == MPV_EVENT_PLAYBACK_RESTART;
        if (seekOrRestart && !boundary.acceptsRetirement() && !wait.replyObserved)
            continue;
        // The id tells this command's reply from any other. The flag is set before the boundary
        // sees the event, so seeks and restarts that follow are let through.
        if (event->event_id == MPV_EVENT_COMMAND_REPLY && event->reply_userdata == wait.requestID) {
            wait.replyObserved = true;
            if (wait.mayBeIgnored && event->error >= 0)
                wait.ignoredBy = clock_.now() + ignoredStepBudget;
        }
        if (boundary.observe(*event)) {
            trace.record(PlaybackTraceCategory::command, "frame.seekRetired", [&] {
                auto record = wait.traceEvent(wait.decoderPayload());
                record.requestedPosition = wait.requestedPosition();
                return record;
            });
        }
    }
}

void MPVPrivateClientCommandSettlement::retainLost(Wait& wait, MPVPrivateClient& client)
{
    auto& boundary = *wait.boundary;
    // Evidence already lost keeps its own reason, such as a queue overflow; expiry is reported
    // only when time was what ran out.
    if (!boundary.hasLostEvidence())
        boundary.observe(Event::of(Event::Kind::settlementExpired));
    // Without this, the client's destructor would destroy the handle that the retained boundary
    // still refers to.
    client.handOver();
    execution_->retainUnresolved(wait.boundary);
    const auto reason = boundary.recoveryReason();
    const char* name = reason == MPVCommandBoundaryReceipt::RecoveryReason::queueOverflow
        ? "frame.commandEvidenceLost"
        : "frame.commandSettlementTimedOut";
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, name, [&] {
        auto event = wait.traceEvent(wait.decoderPayload());
        event.payload.emplace("predecessorRetained", true);
        return event;
    });
}

} // namespace orvan
