// How the transport session describes its handoff in flight to the
// transition watchdog.
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"

#include "Playback/Model/State/Transitions/PlaybackTransitionDestination.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionOperation.hpp"

namespace orvan {

namespace {

PlaybackTransitionPhase lifecyclePhase(const PlaybackHandoff& handoff)
{
    switch (handoff.phase()) {
    case PlaybackHandoffPhase::relinquishingSource:
        return PlaybackTransitionPhase::relinquishingSource();
    case PlaybackHandoffPhase::establishingPausedAnchor:
    case PlaybackHandoffPhase::preparingDestination:
        // The watchdog has no phase of its own for the anchor: from outside
        // it is all preparation of the destination.
        return PlaybackTransitionPhase::preparingDestination();
    case PlaybackHandoffPhase::awaitingDestinationEvidence:
        break;
    }
    return PlaybackTransitionPhase::destinationEvidence(handoff.destination().family()
        == PlaybackTransportFamily::paused);
}

// Without an engine nothing can move a handoff on. Awaiting evidence, video
// needs a way to see it: the refresh or the renderer.
std::function<bool()> producersRemainCapable(PlaybackTransportSession::ResourcesProvider resources,
    bool awaitingEvidence)
{
    return [resources = std::move(resources), awaitingEvidence] {
        const auto current = resources ? resources() : std::nullopt;
        if (!current || !current->hasEngine) {
            return false;
        }
        return !(awaitingEvidence && current->hasVideo && !current->hasRefresh && !current->hasRenderer);
    };
}

} // namespace

std::optional<PlaybackTransitionOwnership> PlaybackTransportSession::transitionOwnership(ResourcesProvider resources)
{
    const auto* handoff = coordinator_.state().handoff();
    if (!handoff) {
        return std::nullopt;
    }
    const std::uint64_t identity = handoff->token().generation().rawValue();
    const PlaybackTransitionPhase phase = lifecyclePhase(*handoff);
    const bool awaitingEvidence = phase.kind() == PlaybackTransitionPhase::Kind::destinationEvidence;

    // A handoff superseded before the watchdog runs this is refused by token
    // inside recover(); a session already gone is left alone.
    auto recoverHandoff = [session = weak_from_this(), resources, token = handoff->token()] {
        const auto current = resources ? resources() : std::nullopt;
        if (!current) {
            return;
        }
        if (const auto strong = session.lock()) {
            strong->recover(token);
        }
    };

    return PlaybackTransitionOwnership {
        .transition = PlaybackTransition {
            .identity = identity,
            .operation = PlaybackTransitionOperation::transportHandoff(),
            .destination = PlaybackTransitionDestination::from(handoff->destination()),
        },
        .lifecycle = PlaybackTransitionObservation {
            .identity = identity,
            .source = PlaybackTransitionEndpoint::from(handoff->source()),
            .destination = PlaybackTransitionEndpoint::from(handoff->destination()),
            .owner = PlaybackTransitionOwner::transport,
            .phase = phase,
            .producersRemainCapable = producersRemainCapable(resources, awaitingEvidence),
            .recover = std::move(recoverHandoff),
        },
    };
}

} // namespace orvan
