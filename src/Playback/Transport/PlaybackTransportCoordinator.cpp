/*
 * Keeps one media session's transport either stable in a mode or in a handoff between two modes,
 * and answers requests with a directive for the caller to carry out. A change of family opens a
 * handoff under a fresh token; advance() then moves it phase by phase and complete() settles it on
 * its destination. A superseding handoff gets a token of its own, so calls that still carry the
 * old one change nothing.
 */
#include "Playback/Transport/PlaybackTransportCoordinator.hpp"

namespace orvan {

using Directive = PlaybackTransportDirective;

PlaybackTransportCoordinator::PlaybackTransportCoordinator(const MediaSessionID& mediaSessionID,
    const PlaybackTransportMode& initialMode)
    : mediaSessionID_(mediaSessionID)
    , state_ { {}, PlaybackTransportState::stable(initialMode) }
{
}

PlaybackTransportMode PlaybackTransportCoordinator::stableOrTargetMode() const
{
    if (const auto* handoff = state_.transport.handoff()) {
        return handoff->destination();
    }
    // The transport is either in a handoff or stable, so without a handoff there is a stable mode
    // to dereference.
    return *state_.transport.stableMode();
}

Directive PlaybackTransportCoordinator::request(const PlaybackTransportMode& mode,
    const PlaybackTransportAnchor& anchor)
{
    if (const auto* handoff = state_.transport.handoff()) {
        return requestDuringHandoff(*handoff, mode, anchor);
    }
    return requestWhileStable(*state_.transport.stableMode(), mode, anchor);
}

Directive PlaybackTransportCoordinator::requestWhileStable(const PlaybackTransportMode& current,
    const PlaybackTransportMode& mode,
    const PlaybackTransportAnchor& anchor)
{
    if (mode == current) {
        return Directive::none();
    }
    if (mode.family() != current.family()) {
        const PlaybackHandoff handoff = beginNewHandoff(current, mode, anchor);
        return { Directive::BeginHandoff { handoff } };
    }
    // Same family with another rate; two paused modes are always equal, so
    // only the movement families get here.
    state_.transport = PlaybackTransportState::stable(mode);
    // A change of rate alone needs no handoff: the new mode already counts as stable when the
    // directive goes out, and the family decides whose rate is updated.
    if (mode.family() == PlaybackTransportFamily::primaryClock) {
        return { Directive::UpdateEngineRate { *mode.rate() } };
    }
    return { Directive::UpdateAppRate { *mode.rate() } };
}

Directive PlaybackTransportCoordinator::requestDuringHandoff(const PlaybackHandoff& handoff,
    const PlaybackTransportMode& mode,
    const PlaybackTransportAnchor& anchor)
{
    // The comparison is with the destination, not the source. During a handoff from paused to the
    // primary clock, a request for paused is therefore not ignored but supersedes the handoff.
    if (mode == handoff.destination()) {
        return Directive::none();
    }
    if (mode.family() == handoff.destination().family()) {
        // The work done so far serves the new rate as well, so the handoff
        // keeps its token, phase and original anchor.
        PlaybackHandoff updated = handoff;
        updated.setDestination(mode);
        state_.transport = PlaybackTransportState::transitioning(updated);
        return { Directive::UpdatePendingDestination { updated } };
    }
    return supersede(handoff, mode, anchor);
}

Directive PlaybackTransportCoordinator::requestPositionContinuation(const PlaybackTransportMode& mode,
    const PlaybackTransportAnchor& anchor)
{
    const auto* handoff = state_.transport.handoff();
    // request() would keep the original anchor for a destination of the same family, so a moved
    // position has to supersede the handoff even when the mode is unchanged. The positions are
    // compared exactly; equal ones take the ordinary path.
    if (handoff && handoff->anchor().position != anchor.position) {
        return supersede(*handoff, mode, anchor);
    }
    return request(mode, anchor);
}

Directive PlaybackTransportCoordinator::restartHandoff(const PlaybackTransportAnchor& anchor)
{
    const auto* handoff = state_.transport.handoff();
    if (!handoff) {
        return Directive::none();
    }
    // The destination stays, but the new anchor comes with a new token, and the phases start over
    // from relinquishing the source.
    return supersede(*handoff, handoff->destination(), anchor);
}

bool PlaybackTransportCoordinator::advance(const TransportOperationToken& token, PlaybackHandoffPhase phase)
{
    const auto* handoff = handoffMatching(token);
    // Only the direct successor of the current phase is accepted. A repeated report, a skipped
    // phase or an outdated token returns false and leaves the state as it was.
    if (!handoff || phaseAfter(handoff->phase()) != phase) {
        return false;
    }
    // Changes a copy, since the pointer leads into the very state that is replaced below.
    PlaybackHandoff advanced = *handoff;
    advanced.setPhase(phase);
    state_.transport = PlaybackTransportState::transitioning(advanced);
    return true;
}

bool PlaybackTransportCoordinator::complete(const TransportOperationToken& token)
{
    const auto* handoff = handoffMatching(token);
    // Evidence for the destination counts only in this phase; an earlier call returns false and
    // the handoff goes on.
    if (!handoff || handoff->phase() != PlaybackHandoffPhase::awaitingDestinationEvidence) {
        return false;
    }
    state_.transport = PlaybackTransportState::stable(handoff->destination());
    return true;
}

std::optional<PlaybackTransportMode> PlaybackTransportCoordinator::recover(
    const TransportOperationToken& token, const std::optional<PlaybackTransportMode>& mode)
{
    const auto* handoff = handoffMatching(token);
    if (!handoff) {
        return std::nullopt;
    }
    // Unlike complete(), this settles from whatever phase the handoff is in. Without a given mode
    // the handoff's destination is taken, and it is copied out before the state holding it is
    // replaced.
    const PlaybackTransportMode settled = mode.value_or(handoff->destination());
    state_.transport = PlaybackTransportState::stable(settled);
    return settled;
}

void PlaybackTransportCoordinator::settlePositionInterruption(const PlaybackTransportMode& mode)
{
    // Takes no token and drops a handoff in progress, so later advance(), complete() or recover()
    // calls for it find no match.
    state_.transport = PlaybackTransportState::stable(mode);
}

TransportOperationToken PlaybackTransportCoordinator::takeOperationToken()
{
    // Every handoff draws its own generation, which is what tells its token from those of earlier
    // handoffs in the same session.
    return TransportOperationToken(mediaSessionID_, state_.generations.advance());
}

PlaybackHandoff PlaybackTransportCoordinator::beginNewHandoff(const PlaybackTransportMode& source,
    const PlaybackTransportMode& destination,
    const PlaybackTransportAnchor& anchor)
{
    const PlaybackHandoff handoff(takeOperationToken(), source, destination, anchor,
        PlaybackHandoffPhase::relinquishingSource);
    state_.transport = PlaybackTransportState::transitioning(handoff);
    return handoff;
}

Directive PlaybackTransportCoordinator::supersede(const PlaybackHandoff& previous,
    const PlaybackTransportMode& destination,
    const PlaybackTransportAnchor& anchor)
{
    // The replacement leaves from where the superseded handoff left: its own
    // destination was never reached. Copy what is needed before the state
    // (which holds the previous handoff) is replaced.
    const TransportOperationToken previousToken = previous.token();
    const PlaybackTransportMode source = previous.source();
    // If paused to primary clock is superseded by a request for the logical clock, the new handoff
    // runs from paused to logical clock.
    const PlaybackHandoff replacement = beginNewHandoff(source, destination, anchor);
    return { Directive::SupersedeHandoff { previousToken, replacement } };
}

const PlaybackHandoff* PlaybackTransportCoordinator::handoffMatching(const TransportOperationToken& token) const
{
    const auto* handoff = state_.transport.handoff();
    if (!handoff || handoff->token() != token) {
        return nullptr;
    }
    // Points into state_, so it must not be used once the transport has been replaced.
    return handoff;
}

} // namespace orvan
