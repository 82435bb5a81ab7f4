/*
 * Works out, on request, what the playback is doing and where it stands, reading the components
 * that hold the real state. A transition owner is looked for first; without one the transport's
 * stable mode decides between engine-driven, app-driven and paused. That state, with candidate
 * positions from the engine, the app's clock, the transition and the core, resolves into one
 * projection, and the playhead description is built from it. Samples the controls have drawn
 * travel the other way, into the pause protection and the engine-driven movement. The projector's
 * own changing state is one flag that limits logging.
 */
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"

#include "Platform/Log.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjectorHost.hpp"
#include "Playback/Model/Control/Interface/PlaybackEventsControlling.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/State/PlaybackCoreReading.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace orvan {

// The host is locked just long enough to form host_, so it must be alive here, and the projector
// does not extend its life. The weak copy in hostHold_ serves the closures, which have to test for
// the host before touching the projector.
PlaybackPositionProjector::PlaybackPositionProjector(Collaborators collaborators)
    : hostHold_(collaborators.host)
    , host_(*collaborators.host.lock())
    , components_(collaborators.components)
    , core_(collaborators.core)
    , engine_(collaborators.engine)
    , mediaLoadSequence_(collaborators.mediaLoadSequence)
    , scheduler_(collaborators.scheduler)
    , stablePause_(std::move(collaborators.stablePause))
    , engineDrivenMovement_(std::move(collaborators.engineDrivenMovement))
    , events_(collaborators.events)
{
}

// What a broken invariant reads as: still settling, never a crash. Said once.
InternalPlaybackState PlaybackPositionProjector::unsettled(std::string_view fault)
{
    // The flag is not cleared again, so one projector logs its first fault and stays silent about
    // later ones, even if their text differs.
    if (!reportedUnsettledState_) {
        reportedUnsettledState_ = true;
        Log::write(std::string("playback state without an owner: ") + std::string(fault));
    }
    // This transition belongs to no component. It lets callers treat the state like any unfinished
    // pause instead of handling a missing value.
    return InternalPlaybackState::transitioning({ 0, PlaybackTransitionOperation::transportHandoff(),
        PlaybackTransitionDestination::pausedAnchor() });
}

InternalPlaybackState PlaybackPositionProjector::internalPlaybackState()
{
    // Ownership goes before the transport's mode because a transition can be in force under a mode
    // that already reads as stable: a pause settlement, for one, is looked for while the transport
    // is paused.
    if (const auto ownership = currentTransitionOwnership()) {
        return InternalPlaybackState::transitioning(ownership->transition);
    }
    // The state stays in a local so that the mode pointer taken from it remains usable through the
    // switch.
    const auto transport = components_.mediaSession().transport().state();
    const auto* mode = transport.stableMode();
    // No stable mode means the transport is between modes, and a handoff with an owner would have
    // returned above.
    if (!mode) {
        return unsettled("a transport handoff");
    }
    // Both clock families dereference their rate, so a mode of either family must carry one.
    // Paused leaves the switch, since the transport alone cannot tell where the pause is anchored.
    switch (mode->family()) {
    case PlaybackTransportFamily::primaryClock:
        return InternalPlaybackState::engineDriven(*mode->rate());
    case PlaybackTransportFamily::logicalClock:
        return InternalPlaybackState::appDriven(*mode->rate());
    case PlaybackTransportFamily::paused:
        break;
    }
    if (auto paused = stablePause_->pausedState()) {
        return InternalPlaybackState::stablePaused(*paused);
    }
    return unsettled("a paused transport without an anchor");
}

// The first owner to answer wins: a feature, then a pause correction, then an active position
// operation. Engine startup, transport handoff and pause settlement are asked, in that order, just
// when no position operation is active, so a running seek or scrub hides all three.
std::optional<PlaybackTransitionOwnership> PlaybackPositionProjector::currentTransitionOwnership()
{
    if (auto feature = host_.featureTransitionOwnership()) {
        return feature;
    }
    // The host's lifetime is this projector's.
    const auto weak = hostHold_;
    // Locking the host is what makes the captured this usable, because the host owns the
    // projector. The lock also keeps both alive until the call returns.
    auto resources = [weak, this]() -> std::optional<PlaybackTransitionResources> {
        const auto host = weak.lock();
        return host ? std::optional(transitionResources()) : std::nullopt;
    };
    auto desiredDestination = [weak, this] {
        const auto host = weak.lock();
        return host ? destinationForDesiredTransport() : PlaybackTransitionDestination::pausedAnchor();
    };
    // Asks for the position operations without making them, so a mere state query does not create
    // the component. The pointer is null until something else has.
    auto* const positionOperations = components_.madePositionOperations();
    // The stable pause owns the correction, but its identity and phase are known to the position
    // operations. Without those there is no identity, and the phase reads as waiting for pause
    // evidence.
    auto correctionIdentity = [positionOperations]() -> std::optional<PauseOperationIdentity> {
        return positionOperations ? positionOperations->pauseCorrectionIdentity() : std::nullopt;
    };
    auto correctionPhase = [positionOperations] {
        return positionOperations ? positionOperations->pauseCorrectionPhase() : PlaybackTransitionPhase::pauseEvidence();
    };
    if (auto correction
        = stablePause_->correctionTransitionOwnership(correctionIdentity, correctionPhase, resources)) {
        return correction;
    }
    // Gives an owner a way out through the host, and does nothing once the host is gone.
    const auto recover = [weak] {
        if (const auto host = weak.lock()) {
            host->recoverStableAnchorOrLatestTransport();
        }
    };
    // Operations that exist but are idle count the same as none.
    if (!positionOperations || !positionOperations->hasActiveOperation()) {
        if (engineDrivenMovement_) {
            if (auto startup
                = engineDrivenMovement_->startupTransitionOwnership(desiredDestination, resources, recover)) {
                return startup;
            }
        }
        if (auto handoff = components_.mediaSession().transport().transitionOwnership(resources)) {
            return handoff;
        }
        // During a handoff there is no stable mode, which counts as not paused.
        auto transportIsPaused = [this] {
            const auto transport = components_.mediaSession().transport().state();
            const auto* mode = transport.stableMode();
            return mode && mode->family() == PlaybackTransportFamily::paused;
        };
        return stablePause_->settlementTransitionOwnership(transportIsPaused, resources, recover);
    }
    // The callback itself may be unset; that reads as no navigation position, just like a callback
    // that returns none.
    const auto navigation = events_.logicalNavigationPosition();
    return positionOperations->transitionOwnership(
        desiredDestination,
        [navigation]() -> std::optional<double> { return navigation ? navigation() : std::nullopt; }, resources);
}

// Read afresh at each call, so a closure that runs later reports an engine, refresh or renderer
// that has come or gone since.
PlaybackTransitionResources PlaybackPositionProjector::transitionResources() const
{
    return {
        .hasEngine = engine_.handle() != nullptr,
        .hasRefresh = components_.observationPublisher().refreshIsRunning(),
        .hasVideo = core_.state().hasVideo(),
        .hasRenderer = engine_.renderContext() != nullptr,
    };
}

PlaybackTransitionDestination PlaybackPositionProjector::destinationForDesiredTransport()
{
    return PlaybackTransitionDestination::from(components_.mediaSession().transport().stableOrTargetMode());
}

// Session and generation together tell one movement from another. playheadPresented compares this
// token to turn away samples drawn for an earlier one.
TransportOperationToken PlaybackPositionProjector::currentTransportToken()
{
    const auto& transport = components_.mediaSession().transport();
    return { transport.mediaSessionID(), transport.transportGeneration() };
}

PlaybackPositionProjection PlaybackPositionProjector::positionProjection(std::optional<double> enginePosition)
{
    // The state is derived once and used for every choice below, so the projection cannot mix
    // positions of two states. If the app drives playback, a passed engine position of 12.0 is
    // dropped and the logical position is used; if the engine drives it and none is passed, the
    // last observed one stands in.
    const auto state = internalPlaybackState();
    const bool engineDriven = state.as<EngineDrivenPlaybackSession>() != nullptr;
    const bool appDriven = state.as<AppDrivenPlaybackSession>() != nullptr;
    return PlaybackPositionProjection::resolve(state,
        engineDriven ? (enginePosition ? enginePosition : components_.observationPublisher().lastObservedEnginePosition()) : std::nullopt,
        appDriven ? components_.appDrivenMovement()->requiredLogicalPosition() : 0, transitionPosition(),
        core_.committedPosition());
}

// The position a transition holds or heads for, from the component that owns it.
double PlaybackPositionProjector::transitionPosition()
{
    // Sources are tried from the most specific to the most general: protected pause, position
    // operation, startup anchor, the core's transition, transport handoff, and last the pending
    // anchor or committed position.
    const auto& stablePause = *stablePause_;
    const auto& pending = stablePause.pendingAnchor();
    if (stablePause.protectedPauseIdentity()) {
        const auto& protection = stablePause.forwardProtection();
        // What was already displayed outranks the proposed anchor. With 10.08 displayed and 10.04
        // proposed the result is 10.08, so the playhead does not jump back.
        if (protection && protection->furthestDisplayed()) {
            return *protection->furthestDisplayed();
        }
        return pending && pending->proposedPosition ? *pending->proposedPosition : core_.committedPosition();
    }
    if (const auto* positionOperations = components_.madePositionOperations()) {
        if (const auto position = positionOperations->logicalPosition()) {
            const auto* scrub = positionOperations->activeInteractive();
            const auto logicalNavigation = events_.logicalNavigationPosition();
            const auto navigation = logicalNavigation ? logicalNavigation() : std::nullopt;
            // While scrub input continues, the navigation position leads. With the operation at
            // 30.0 and navigation at 42.5 this gives 42.5; once input has ended, the operation's
            // own position counts.
            if (scrub && !scrub->session.completion.inputHasEnded() && navigation) {
                return *navigation;
            }
            return *position;
        }
    }
    if (engineDrivenMovement_) {
        if (const auto anchor = engineDrivenMovement_->startup().anchorPosition()) {
            return *anchor;
        }
    }
    if (core_.activeTransition()) {
        return core_.activeTransition()->origin.position;
    }
    const auto transport = components_.mediaSession().transport().state();
    if (const auto* handoff = transport.handoff()) {
        return handoff->anchor().position;
    }
    return pending && pending->proposedPosition ? *pending->proposedPosition : core_.committedPosition();
}

PlaybackPlayheadPresentation PlaybackPositionProjector::currentPlayheadPresentation()
{
    const auto projection = positionProjection(std::nullopt);
    const auto token = currentTransportToken();
    const auto& stablePause = *stablePause_;
    const auto protectedPause = stablePause.protectedPauseIdentity();

    // The logical source is the default and remains for app-driven playback and for transitions
    // without a protected pause leaving the primary clock.
    auto source = PlaybackPlayheadSource::logical(projection.position);
    if (const auto* paused = projection.state.as<StablePausedState>()) {
        source = PlaybackPlayheadSource::paused(paused->anchor);
    } else if (const auto* engine = projection.state.as<EngineDrivenPlaybackSession>()) {
        source = PlaybackPlayheadSource::primaryClock(token, engine->rate);
    } else if (projection.state.as<PlaybackTransition>() && protectedPause) {
        const auto transport = components_.mediaSession().transport().state();
        const auto* handoff = transport.handoff();
        // A protected pause that leaves the primary clock keeps its old rate and its identity,
        // which the minimum below depends on.
        if (handoff && handoff->source().family() == PlaybackTransportFamily::primaryClock) {
            source = PlaybackPlayheadSource::settlingPause(protectedPause->transport, *handoff->source().rate(),
                protectedPause->anchorGeneration);
        }
    }

    std::optional<double> minimumPosition;
    // The floor applies just to the pause it was recorded for; a source with another identity gets
    // none.
    if (source.pauseIdentity() == protectedPause && stablePause.forwardProtection()) {
        minimumPosition = stablePause.forwardProtection()->furthestDisplayed();
    }
    std::optional<EngineDrivenPresentationClock::Snapshot> clock;
    if (source.as<PlaybackPlayheadSource::PrimaryClock>()) {
        clock = engineDrivenMovement_->presentationClock().snapshot();
    } else if (source.as<PlaybackPlayheadSource::SettlingPause>()) {
        // A settling pause gets a still clock at the projected position instead of the engine's
        // snapshot.
        clock = EngineDrivenPresentationClock::Snapshot {
            .position = projection.position,
            .observedAt = 0,
            .phase = EngineDrivenPresentationClock::Phase::paused,
        };
    }
    return { .source = source, .clock = clock, .minimumPosition = minimumPosition };
}

void PlaybackPositionProjector::playheadPresented(const PresentedPlayheadSample& sample)
{
    auto& stablePause = *stablePause_;
    if (stablePause.protectedPauseIdentity() && stablePause.forwardProtection()) {
        // The observation is made on a copy and takes effect when the copy is stored. This happens
        // for every sample during a protected pause, before the filter below.
        auto protection = *stablePause.forwardProtection();
        protection.observe(sample);
        stablePause.setForwardProtection(std::move(protection));
    }
    const auto* drawn = sample.source.as<PlaybackPlayheadSource::PrimaryClock>();
    // Written as a negation so that a NaN rate is turned away along with zero and negative ones.
    if (!drawn || !(drawn->rate > 0) || !internalPlaybackState().as<EngineDrivenPlaybackSession>()) {
        return;
    }
    const auto current = currentPlayheadPresentation();
    const auto* presented = current.source.as<PlaybackPlayheadSource::PrimaryClock>();
    // Only a sample of the movement that runs now may hold the playhead up.
    if (presented && presented->token == drawn->token && engineDrivenMovement_->presentationClock().snapshot()
        && std::isfinite(sample.position)) {
        engineDrivenMovement_->presented(sample.position);
    }
}

void PlaybackPositionProjector::refreshPlayheadPresentation()
{
    if (auto* positionOperations = components_.madePositionOperations()) {
        positionOperations->refreshInteractiveScrubPreview();
    }
    // Read after the scrub preview was refreshed, so the state reflects whatever that changed.
    const auto state = internalPlaybackState();
    if (state.as<AppDrivenPlaybackSession>()) {
        components_.appDrivenMovement()->refreshDecodedPreview();
    }
    // Until a speed has been observed there is nothing to retarget to, and the presentation is
    // left as it is.
    if (state.as<EngineDrivenPlaybackSession>() && components_.observationPublisher().lastObservedMPVSpeed()) {
        const auto targetLag = events_.playheadTargetLag();
        engineDrivenMovement_->retargetPresentation(*components_.observationPublisher().lastObservedMPVSpeed(), scheduler_.now(),
            targetLag ? targetLag() : 1.0);
    }
}

bool PlaybackPositionProjector::positionRequiresRecoveryFrame() const
{
    // Without video no frame can arrive, so a recovery that is still acquiring does not hold the
    // position back.
    return core_.state().hasVideo() && mediaLoadSequence_.coordinator().decoderRecoveryIsAcquiring();
}

} // namespace orvan
