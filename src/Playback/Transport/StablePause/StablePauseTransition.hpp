#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"
#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"
#include "Playback/Engine/Commands/Seeking/MPVSeekResult.hpp"
#include "Playback/Engine/Readings/MPVDecoderConfigurationObservation.hpp"
#include "Playback/MainView/MainViewPresentation.hpp"
#include "Playback/Model/Anchors/Ordinary/OrdinaryPauseSettlement.hpp"
#include "Playback/Model/Anchors/StablePlaybackAnchorCoordinator.hpp"
#include "Playback/Model/Anchors/StablePlaybackAnchorWaitCoordinator.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenContinuationLease.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/State/PlaybackCoreReading.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/ForwardPauseProtection.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"
#include "Playback/Transport/StablePause/StablePauseTransitionHost.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoff.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionPhase.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionResources.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvan {

class PlaybackTransportSession;

// Turns every pause into a stable paused anchor: the engine's settled
// position together with the frame that is actually on screen. A pause
// counts as settled only once the engine has stopped moving and the frame
// of the stopped position has been published and drawn; that frame is then
// held so no later publication replaces it. The playhead never rolls back
// behind what the user saw while playing forward: a pause that settled
// behind it is corrected forward first. A pause out of engine-driven
// playback may keep its decoder pipeline for a seamless resume.
//
// Owns the anchor settlements and their waiters, takes the paused
// destination of a transport handoff and corrects a pause that settled on
// the wrong frame. One per playback, main thread only. Host, presentation
// and movement are held weakly; without any of them a sample, hold or
// completion does nothing. The installed closures and the host may call
// back into this object: every multi-step operation re-checks what it
// depends on after such a call.
//
// Made only through create(): late engine results and the watchdog's
// recovery hold it weakly.
class StablePauseTransition final : public std::enable_shared_from_this<StablePauseTransition> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Pending = StablePlaybackAnchorCoordinator::Pending;
    using Reason = StablePlaybackAnchorSettlementReason;
    using Result = OrdinaryPauseSettlement::Result;
    using ResourcesProvider = std::function<std::optional<PlaybackTransitionResources>()>;

    // What the pause is made with besides its host. The closures are all
    // required; each is asked only while the host is there.
    struct Collaborators {
        // Times anchor waits; it must outlive this object.
        Scheduler& scheduler;
        // The playback's own state, read only.
        std::shared_ptr<const PlaybackCoreReading> core;
        // Writes the engine's pause flag.
        std::function<void(bool)> setEnginePaused;
        // The media session in force: every load replaces it.
        std::function<MediaSessionID()> mediaSessionID;
        // The playhead sample the window drew last.
        std::function<std::optional<PresentedPlayheadSample>()> displayedPlayhead;
    };

    static std::shared_ptr<StablePauseTransition> create(Collaborators collaborators);
    StablePauseTransition(Key, Collaborators collaborators);
    StablePauseTransition(const StablePauseTransition&) = delete;
    StablePauseTransition& operator=(const StablePauseTransition&) = delete;

    void connect(std::weak_ptr<StablePauseTransitionHost> host, std::weak_ptr<MainViewPresentation> presentation,
        std::weak_ptr<EngineDrivenMovement> engineDrivenMovement);

    // Installed by the owner.
    // Whether the owner is paused on an established anchor.
    std::function<bool()> stableAnchorIsAvailable;
    std::function<void()> requestPause;
    // The generation of the pending anchor settlement, if any.
    std::function<std::optional<std::uint64_t>()> currentSettlementGeneration;
    // After every change of the anchors or the settlement.
    std::function<void()> onInternalStateChange;

    // One polled engine sample; the generation is the settlement the owner
    // saw active when it began applying the sample, so a reading begun
    // before the settlement is dropped.
    void observeOrdinarySettlement(bool engineIsPaused, std::optional<double> enginePosition,
        std::optional<std::uint64_t> generation,
        const std::optional<MPVDecoderConfigurationObservation>& decoderConfiguration);
    void mainFrameDrawn(std::uint64_t serial);
    void playheadPresented(const PresentedPlayheadSample& sample);

    // Completes with true once paused on an anchor, false when that anchor
    // will not come (another settlement, a newer request, a cancel, a
    // reset).
    void transitionToStablePaused(std::function<void(bool)> completion);
    void cancel();

    std::uint64_t beginOrdinarySettlement();
    void cancelOrdinarySettlement(bool releaseHold);
    // A position operation takes the presentation over.
    void takeGoalDirectedPresentationOwnership();
    // Frame navigation takes it over; the hold is for the native frame step.
    FramePresentationHold takeFrameNavigationPresentationOwnership();
    void resetForMediaReplacement();

    std::optional<EngineDrivenContinuationLease> consumeContinuation(
        const std::function<bool(const EngineDrivenContinuationLease&)>& isCompatible);
    void retainContinuation(std::optional<EngineDrivenContinuationLease> lease) { continuation_ = std::move(lease); }
    void invalidateContinuation() { continuation_.reset(); }
    void setPendingTransportToken(std::optional<TransportOperationToken> token) { pendingTransportToken_ = token; }

    // The paused destination of a transport handoff. Out of engine-driven
    // playback the engine is paused where it is and its pause is settled by
    // polling, protected against rolling back; out of app-driven movement
    // the frame on screen is held while the engine is prepared exactly at the
    // logical position, and the pause is then settled by a correction on the
    // evidence of that preparation. The commands prepare the engine; the
    // session moves the handoff on.
    void beginTransportHandoff(const PlaybackHandoff& handoff, MPVPlaybackCommanding& commands,
        PlaybackTransportSession& transport);

    // Pause corrections: exact seeks run by the position operations as a
    // child of the pause being settled. A settled correction is accepted,
    // pushed further forward, retried when its frame proves nothing, or,
    // once its pause is no longer being settled, only gives its hold back.
    void correctionSettled(const PauseOperationIdentity& identity, const PositionOperationToken& child,
        double position, std::optional<std::uint64_t> publicationSerial);
    void retryCorrection(const PauseOperationIdentity& identity);
    // The transition in force while a correction runs, in the phase of its
    // child seek; the first two closures are asked at most once, and only
    // without a protected pause.
    std::optional<PlaybackTransitionOwnership> correctionTransitionOwnership(
        const std::function<std::optional<PauseOperationIdentity>()>& childIdentity,
        const std::function<PlaybackTransitionPhase()>& childPhase, ResourcesProvider resources);
    // The transition in force while a pause or another anchor settles, or
    // while a paused transport has no anchor at all (which nothing can
    // produce any more).
    std::optional<PlaybackTransitionOwnership> settlementTransitionOwnership(
        const std::function<bool()>& transportIsPaused, ResourcesProvider resources,
        std::function<void()> recoverLatestTransport) const;

    // Anchors. Opening a settlement clears the anchor; establishing needs
    // the very settlement still pending (all four fields) and a finite
    // position. Positions compare exactly: callers pass back what they
    // proposed.
    Pending beginAnchorSettlement(const MediaSessionID& mediaSessionID, Reason reason,
        std::optional<double> proposedPosition);
    bool isAwaitingAnchor(Reason reason, std::optional<double> proposedPosition) const;
    // Without a proposed position any pending settlement of the reason matches.
    std::optional<Pending> matchingAnchorSettlement(Reason reason, std::optional<double> proposedPosition) const;
    void establishAnchor(const Pending& pending, double position, std::optional<std::uint64_t> publicationSerial,
        std::optional<std::uint64_t> lineageID, const std::optional<TransportOperationToken>& pauseToken);
    void invalidateAnchor();
    // Only a pending settlement of one of the reasons (and the proposed
    // position, when given); an established anchor survives.
    void invalidateAnchor(const std::vector<Reason>& matching, std::optional<double> proposedPosition);
    bool hasStableAnchor(double position) const;
    bool isEstablishingAnchor() const { return anchors_.isSettling(); }
    void cancelAnchorWaiters();
    // Ends once: established by an anchor of the media session within 0.35 s
    // of the target (any anchor without one), timed out, or cancelled.
    void waitForAnchor(const MediaSessionID& mediaSessionID, std::optional<double> target, double timeout,
        StablePlaybackAnchorWaitCoordinator::Completion completion, const CancellationToken& cancellation = {});

    const StablePlaybackAnchorCoordinator& anchorCoordinator() const { return anchors_; }
    StablePlaybackAnchorWaitCoordinator& waitCoordinator() { return waiters_; }
    const std::optional<StablePlaybackAnchor>& settledAnchor() const { return anchors_.anchor(); }
    const std::optional<Pending>& pendingAnchor() const { return anchors_.pending(); }
    std::uint64_t anchorGeneration() const { return anchors_.generation(); }
    std::optional<StablePausedState> pausedState() const;

    // The pause a correction belongs to: an active settlement of a pending
    // pause handoff with a pending pause anchor.
    std::optional<PauseOperationIdentity> settlementIdentity() const;
    // The forward protection's pause, while it is still the pause in progress.
    std::optional<PauseOperationIdentity> protectedPauseIdentity() const;
    // The pipeline holds the picture for a settled pause or an engine handoff.
    bool presentationIsHeld() const;

    const OrdinaryPauseSettlement& ordinarySettlement() const { return settlement_; }
    const std::optional<Result>& presentationTarget() const { return presentationTarget_; }
    const std::optional<EngineDrivenContinuationLease>& continuation() const { return continuation_; }
    const std::optional<TransportOperationToken>& pendingTransportToken() const { return pendingTransportToken_; }
    const std::optional<ForwardPauseProtection>& forwardProtection() const { return forwardProtection_; }
    void setForwardProtection(std::optional<ForwardPauseProtection> protection)
    {
        forwardProtection_ = std::move(protection);
    }

    // The steps of a settlement, also taken by the pause correction.
    void attemptOrdinaryPresentationHold(const Result& result);
    // True when a correction was begun instead. Judged against the frame
    // the pause is to hold, the publication of the serial, when known.
    bool reconcileForward(double position, std::optional<std::uint64_t> publicationSerial);
    void completeOrdinarySettlement(const Result& result);
    void recordReconciliation(double position, std::optional<double> target) const;
    PlaybackTracePayload reconciliationPayload(std::optional<double> finalPosition) const;

private:
    struct Request {
        std::uint64_t generation;
        std::function<void(bool)> completion;
    };

    void stateChanged() const;
    // Takes the outstanding request out, then completes it.
    void completeRequest(bool established);
    void resetAnchors();
    void continueDecoderPipeline(const std::optional<Pending>& settlement, const Result& result,
        StablePauseTransitionHost& host, EngineDrivenMovement& movement);
    // The picture of the publication a settlement holds, and the frame
    // interval, as the forward protection judges them.
    ForwardPauseProtection::Shown shownAtSettlement(std::optional<std::uint64_t> publicationSerial) const;
    void beginEnginePause(const PlaybackHandoff& handoff, StablePauseTransitionHost& host);
    void beginLogicalPause(const PlaybackHandoff& handoff, MPVPlaybackCommanding& commands,
        PlaybackTransportSession& transport, MainViewPresentation& presentation);
    void logicalPausePrepared(const PlaybackHandoff& handoff, const MPVSeekResult& result,
        PlaybackTransportSession& transport);
    // Whether the frame published for a logical pause's correction is the
    // exact paused seek to the position the pause proposed.
    bool provesLogicalPosition(const PauseOperationIdentity& identity,
        std::optional<std::uint64_t> publicationSerial, const MainViewPresentation& presentation) const;

    std::optional<Request> activeRequest_ {};
    StablePlaybackAnchorCoordinator anchors_ {};
    StablePlaybackAnchorWaitCoordinator waiters_;
    OrdinaryPauseSettlement settlement_ {};
    // A settled sample whose frame waits to be held on screen.
    std::optional<Result> presentationTarget_ {};
    std::optional<EngineDrivenContinuationLease> continuation_ {};
    // The pause handoff being settled.
    std::optional<TransportOperationToken> pendingTransportToken_ {};
    std::optional<ForwardPauseProtection> forwardProtection_ {};
    std::weak_ptr<StablePauseTransitionHost> host_;
    std::shared_ptr<const PlaybackCoreReading> core_;
    std::function<void(bool)> setEnginePaused_;
    std::function<MediaSessionID()> mediaSessionID_;
    std::function<std::optional<PresentedPlayheadSample>()> displayedPlayhead_;
    std::weak_ptr<MainViewPresentation> presentation_;
    std::weak_ptr<EngineDrivenMovement> engineDrivenMovement_;
};

} // namespace orvan
