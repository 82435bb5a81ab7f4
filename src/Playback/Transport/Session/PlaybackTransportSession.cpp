/*
 * Joins the coordinator, which decides, to the host, which acts. A request first changes the
 * coordinator's state, then notifies onStateChange_, and only then turns the directive into host
 * calls, so both see the new state. The host reports back with the handoff's token through the
 * phase methods, and a token that no longer matches is refused. The host is looked up at each use;
 * once it is gone, the state still changes but no effect is carried out.
 */
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"

#include "Platform/Uuid.hpp"

namespace orvan {

using Directive = PlaybackTransportDirective;
using Phase = PlaybackHandoffPhase;

std::shared_ptr<PlaybackTransportSession> PlaybackTransportSession::create(
    std::weak_ptr<PlaybackTransportSessionHost> host, const PlaybackTransportMode& initialMode,
    std::function<void()> onStateChange)
{
    return std::make_shared<PlaybackTransportSession>(Key {}, std::move(host), initialMode, std::move(onStateChange));
}

// Each session gets a random media session identity, which keeps tokens issued by one session from
// matching a handoff in another.
PlaybackTransportSession::PlaybackTransportSession(Key, std::weak_ptr<PlaybackTransportSessionHost> host,
    const PlaybackTransportMode& initialMode,
    std::function<void()> onStateChange)
    : coordinator_(MediaSessionID(Uuid::random()), initialMode)
    , host_(std::move(host))
    , onStateChange_(std::move(onStateChange))
{
}

void PlaybackTransportSession::request(const PlaybackTransportMode& mode, const PlaybackTransportAnchor& anchor,
    bool allowsAudio)
{
    // The directive is held by value, so it stays valid if the state callback or the host changes
    // the coordinator again before it has been carried out.
    const Directive directive = coordinator_.request(mode, anchor);
    stateChanged();
    execute(directive, allowsAudio);
}

void PlaybackTransportSession::requestPositionContinuation(const PlaybackTransportMode& mode,
    const PlaybackTransportAnchor& anchor, bool allowsAudio)
{
    const Directive directive = coordinator_.requestPositionContinuation(mode, anchor);
    stateChanged();
    execute(directive, allowsAudio);
}

void PlaybackTransportSession::restartHandoff(const PlaybackTransportAnchor& anchor, bool allowsAudio)
{
    const Directive directive = coordinator_.restartHandoff(anchor);
    stateChanged();
    // execute() answers an empty directive by synchronizing the host, which suits a request that
    // changed nothing. A restart that yields none leaves the host alone instead.
    if (!directive.isNone()) {
        execute(directive, allowsAudio);
    }
}

// Takes two phases in one call because the coordinator accepts only the next phase. It works only
// from relinquishingSource, and the state callback runs after each step, so the second can still
// be refused if that callback replaced the handoff.
bool PlaybackTransportSession::preparationBegan(const TransportOperationToken& token)
{
    if (!advance(token, Phase::establishingPausedAnchor)) {
        return false;
    }
    return advance(token, Phase::preparingDestination);
}

bool PlaybackTransportSession::awaitingDestinationEvidence(const TransportOperationToken& token)
{
    return advance(token, Phase::awaitingDestinationEvidence);
}

// The callback runs even when the token is refused, so a notification does not prove that anything
// changed; the result does.
bool PlaybackTransportSession::completeDestination(const TransportOperationToken& token)
{
    const bool completed = coordinator_.complete(token);
    stateChanged();
    return completed;
}

// Walks the handoff through whatever phases remain, so the host can finish a pause without
// reporting each step. From relinquishingSource it advances three times before completing, from
// preparingDestination once, and from awaitingDestinationEvidence not at all.
bool PlaybackTransportSession::completePausedDestination(const TransportOperationToken& token)
{
    if (handoffIsIn(token, Phase::relinquishingSource)) {
        if (!advance(token, Phase::establishingPausedAnchor) || !advance(token, Phase::preparingDestination)) {
            return false;
        }
    }
    if (handoffIsIn(token, Phase::preparingDestination) && !advance(token, Phase::awaitingDestinationEvidence)) {
        return false;
    }
    // Succeeds only from the last phase: a stale token, or a handoff still
    // establishing its anchor, is refused here.
    return completeDestination(token);
}

// Observers are told because issuing a token also moves the coordinator's current generation, even
// though no handoff begins.
TransportOperationToken PlaybackTransportSession::takeOperationToken()
{
    const TransportOperationToken token = coordinator_.takeOperationToken();
    stateChanged();
    return token;
}

void PlaybackTransportSession::settlePositionInterruption(const PlaybackTransportMode& mode)
{
    coordinator_.settlePositionInterruption(mode);
    stateChanged();
}

void PlaybackTransportSession::cancelEffects(const TransportOperationToken& token)
{
    if (const auto host = host_.lock()) {
        host->transportCancelEffects(token);
    }
}

void PlaybackTransportSession::cancelActiveHandoffEffects()
{
    if (const auto* handoff = coordinator_.state().handoff()) {
        // Copied out first, because the host may call back while cancelling and replace the
        // handoff this pointer refers to.
        const TransportOperationToken token = handoff->token();
        cancelEffects(token);
    }
}

// Ends the handoff in a fixed order: undo its effects, settle the coordinator, notify, then bring
// the engine in line. The token is checked here, before anything is undone, and again by the
// coordinator, since the cancelling in between can change the state.
bool PlaybackTransportSession::recover(const TransportOperationToken& token)
{
    const auto* inFlight = coordinator_.state().handoff();
    if (!inFlight || inFlight->token() != token) {
        return false;
    }
    // The host may call back into this session, so keep a copy.
    const PlaybackHandoff handoff = *inFlight;
    cancelEffects(token);

    // Left empty, this makes the coordinator settle on the handoff's destination. A handoff to
    // primaryClock at rate 1 therefore settles there, while one to logicalClock at rate -1 settles
    // on paused if the host says app-driven movement is no longer active.
    std::optional<PlaybackTransportMode> settleOn;
    if (handoff.destination().family() == PlaybackTransportFamily::logicalClock) {
        const auto host = host_.lock();
        if (host && !host->transportAppDestinationIsActive()) {
            // App-driven movement that already stopped cannot be what the
            // transport rests in.
            settleOn = PlaybackTransportMode::paused();
        }
    }
    const auto settled = coordinator_.recover(token, settleOn);
    if (!settled) {
        // Cancelling the effects ended or replaced the handoff already; the
        // engine must not be reconciled with a handoff that is gone.
        return false;
    }
    stateChanged();
    // The anchor comes from the copy, because the coordinator no longer holds the handoff once it
    // has settled.
    if (const auto host = host_.lock()) {
        host->transportReconcileRecoveredMode(*settled, handoff.anchor());
    }
    return true;
}

bool PlaybackTransportSession::recoverActiveHandoff()
{
    const auto* handoff = coordinator_.state().handoff();
    if (!handoff) {
        return false;
    }
    // recover() takes its token by reference and ends the handoff, so it is given a copy that
    // outlives it.
    const TransportOperationToken token = handoff->token();
    return recover(token);
}

void PlaybackTransportSession::stateChanged() const
{
    if (onStateChange_) {
        onStateChange_();
    }
}

bool PlaybackTransportSession::advance(const TransportOperationToken& token, PlaybackHandoffPhase phase)
{
    const bool advanced = coordinator_.advance(token, phase);
    stateChanged();
    return advanced;
}

bool PlaybackTransportSession::handoffIsIn(const TransportOperationToken& token, PlaybackHandoffPhase phase) const
{
    const auto* handoff = coordinator_.state().handoff();
    return handoff && handoff->token() == token && handoff->phase() == phase;
}

// Replacing a handoff cancels the old effects before the new ones start, so that the two do not
// overlap in the host. allowsAudio matters only where a handoff begins; the rate updates ignore
// it.
void PlaybackTransportSession::execute(const Directive& directive, bool allowsAudio)
{
    if (const auto* supersede = directive.as<Directive::SupersedeHandoff>()) {
        // Each step looks the host up for itself: cancelling may have been
        // the host's last act.
        cancelEffects(supersede->previous);
        begin(supersede->replacement, allowsAudio);
        return;
    }
    if (const auto* handoff = directive.as<Directive::BeginHandoff>()) {
        begin(handoff->handoff, allowsAudio);
        return;
    }
    // The locked pointer keeps the host alive for the length of the call, even if the call drops
    // its last other owner.
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    if (const auto* update = directive.as<Directive::UpdateEngineRate>()) {
        host->transportUpdateEngineRate(update->rate);
    } else if (const auto* update = directive.as<Directive::UpdateAppRate>()) {
        host->transportUpdateAppRate(update->rate);
    } else if (const auto* update = directive.as<Directive::UpdatePendingDestination>()) {
        host->transportUpdatePendingDestination(update->handoff);
    } else {
        // Read now: the host sees the state the request left.
        host->transportSynchronize(coordinator_.stableOrTargetMode());
    }
}

// The destination's family alone picks the host call; the source plays no part. Only app-driven
// movement is told whether audio is allowed.
void PlaybackTransportSession::begin(const PlaybackHandoff& handoff, bool allowsAudio)
{
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    switch (handoff.destination().family()) {
    case PlaybackTransportFamily::paused:
        host->transportBeginPausedDestination(handoff);
        break;
    case PlaybackTransportFamily::primaryClock:
        host->transportBeginEngineDestination(handoff);
        break;
    case PlaybackTransportFamily::logicalClock:
        host->transportBeginAppDestination(handoff, allowsAudio);
        break;
    }
}

} // namespace orvan
