#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Playback/Engine/Loading/MPVMediaLoadCoordinator.hpp"
#include "Playback/MainView/MainViewPresentation.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/Model/Identities/PlaybackGenerationCounter.hpp"
#include "Playback/Model/State/PlaybackCoreReading.hpp"
#include "Playback/Position/Admission/PositionOperationHost.hpp"
#include "Playback/Position/Admission/PositionSeekOperation.hpp"
#include "Playback/Position/InteractivePositionOperation.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionResources.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace orvan {

class StablePauseTransition;

// Runs every change of playback position that is not ordinary movement, one
// at a time: seeks, the pause corrections the stable pause asks for, and
// interactive scrubs. A new operation supersedes the old one; its command
// results, publications and draws are matched by token and dropped once
// stale. A seek completes only when proven: its command settled with current
// decoder evidence, the frame it caused was published under its token and
// drawn (video), and, when it ends paused, the paused engine stands still. A
// scrub keeps one request in flight and the latest target pending, answers
// each approximately first (the scrub cache, or a keyframe) and then
// exactly, and a paused scrub rests on a stable pause at its target.
//
// Main thread only. The host and the view are held weakly; without the
// host nothing happens.
class PositionOperations final {
public:
    using TakeRequestID = std::function<std::optional<std::uint64_t>()>;

    using ActiveOperation = std::variant<PositionSeekOperation, InteractivePositionOperation>;

    // The scheduler runs the delayed scrub refinement and its clock stamps
    // scrub requests. The scrub cache's capabilities are the process's own
    // unless a test gives others. The core is the playback's own state, the
    // stable pause the playback's pause and its anchors, and the media load
    // the playback's loads; all three are only read here, and the media load
    // must outlive the operations.
    PositionOperations(std::weak_ptr<PositionOperationHost> host, std::shared_ptr<const PlaybackCoreReading> core,
        std::shared_ptr<const StablePauseTransition> stablePause, const MPVMediaLoadCoordinator& mediaLoad,
        std::weak_ptr<MainViewPresentation> renderView,
        std::shared_ptr<MPVPlaybackCommanding> commands, TakeRequestID takeRequestID,
        Scheduler& scheduler = MainThreadScheduler::shared(),
        MPVScrubCacheCapabilities scrubCache = MPVScrubCache::capabilities());
    ~PositionOperations();
    PositionOperations(const PositionOperations&) = delete;
    PositionOperations& operator=(const PositionOperations&) = delete;

    // Queries.
    bool hasActiveOperation() const { return activeOperation_.has_value(); }
    bool hasActiveSeek() const { return activeSeek() != nullptr; }
    bool hasInteractiveOperation() const { return activeInteractive() != nullptr; }
    // A scrub, or a seek that is not a pause correction.
    bool hasUserPositionOperation() const;
    const PositionSeekOperation* activeSeek() const;
    const InteractivePositionOperation* activeInteractive() const;
    std::optional<PositionSeekSession> activeSeekSession() const;
    std::optional<ScrubPositionSession> interactiveSession() const;
    std::optional<PositionOperationIdentity> identity() const;
    // The scrub's final target, or the target of a plain seek; none for a
    // pause correction.
    std::optional<double> logicalPosition() const;
    // The video track the scrub's latest request acquires.
    std::optional<std::int64_t> requestedVideoTrackID() const;
    bool operationMatchesSeek(const PositionOperationToken& token) const;
    bool operationMatchesInteractive(std::uint64_t lifecycleIdentity) const;
    // A pause correction always ends paused; a plain seek while the user
    // sees a pause.
    bool seekRequiresPausedSettlement(const PositionSeekSession& session) const;

    // Seeks and pause corrections.
    void seek(double target, bool accurate);
    // Pursued only while the stable pause still waits for it; prepared
    // evidence of the engine's own exact seek to the target completes it
    // without another command.
    void correctPause(const PauseOperationIdentity& identity, double target,
        const std::optional<MPVDecoderFrameEvidence>& preparedEvidence);
    void cancelPauseCorrection(const PauseOperationIdentity& identity);
    void cancelActiveSeek();
    void sendPositionSeekIfPossible();
    void positionSeekFramePublished(std::uint64_t serial, const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void attemptSeekSettlement();

    // Interactive scrubs: their sessions.
    void beginInteractiveSession(InteractivePositionExecution execution);
    // Without a scrub the target becomes an exact seek.
    void replaceInteractiveTarget(double target, bool evenIfDisplayed,
        std::optional<FramePresentationSession::Direction> presentationDirection,
        const ApproximateSeekPolicy& seekPolicy = ApproximateSeekPolicy::exactWithIntermediaryFrames());
    void changeInteractivePresentationDirection(std::optional<FramePresentationSession::Direction> direction);
    // Ends the scrub without settling it.
    void cancelInteractive();
    void finishInteractiveAsPaused(double position);
    void finishInteractiveForPlaying(double position);
    void finishCommittedInteractive(double position, CommittedScrubPurpose purpose);
    void finishContinuousInteractive(double position, CommittedScrubPurpose purpose);
    void convertRunningInteractiveToPaused();
    void updateInteractivePausedSettlementForUserFacingState();
    void videoTrackSelectionFailed(const PositionOperationToken& token);
    void videoTrackDimensionsObserved();
    void refreshInteractiveScrubPreview();

    // Interactive scrubs: their requests, frames and settlement.
    void sendNextInteractiveSeek();
    void interactiveFramePublished(std::uint64_t serial, const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void interactiveFrameDrawn(std::uint64_t serial);
    void attemptInteractiveSettlement();
    bool interactiveStablePauseIsEstablished(const InteractivePositionOperation& operation) const;

    // The end of a scrub's input and its hand-over.
    void finishInteractiveInput(double position, const ScrubSessionCompletion& completion);
    void attemptCommittedInteractiveCompletion();
    void attemptInteractiveMovementPreparation();
    void publishPreparedFinalFrameIfNeeded();

    // The running operation as the transition watchdog sees it.
    std::optional<PlaybackTransitionOwnership> transitionOwnership(
        const std::function<PlaybackTransitionDestination()>& desiredDestination,
        const std::function<std::optional<double>()>& navigationPosition,
        std::function<std::optional<PlaybackTransitionResources>()> resources);
    std::optional<PauseOperationIdentity> pauseCorrectionIdentity() const;
    PlaybackTransitionPhase pauseCorrectionPhase() const;

    // Entry points shared by every kind of operation.
    // Abandons every command in flight, also with nothing running.
    void reset();
    void captureRejected(const CausalFrameCapture& capture);
    void userFacingStateDidChange();
    // Never notifies the host of a state change.
    void observeEnginePosition(std::optional<double> position, bool isPaused);
    void framePublished(std::uint64_t serial, const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    void frameDrawn(std::uint64_t serial);
    void supersedeForTransport(std::string_view operation);
    void supersedeForNewPositionOperation();
    void sendPendingWorkIfPossible();
    void attemptSettlement();
    void publishCurrentPosition();
    // Starts the running operation again under new generations: a seek as
    // an exact seek to its target, a scrub as a paused scrub to its final
    // target.
    void retryCurrentOperation();

private:
    // Lets command completions find out whether the operations still exist.
    struct Lifetime {
        PositionOperations* owner;
    };

    using Direction = FramePresentationSession::Direction;

    static FramePresentationHoldOwner scrubOwner(const PositionOperationToken& token)
    {
        return FramePresentationHoldOwner::scrubbing(token);
    }

    void setActiveOperation(std::optional<ActiveOperation> operation);
    void setActiveSeek(std::optional<PositionSeekOperation> seek);
    void storeInteractive(InteractivePositionOperation operation);
    // The running scrub, when it is still the one with that identity.
    InteractivePositionOperation* interactiveOperation();
    // Every new generation abandons the command worker's older commands.
    PositionOperationGeneration takeGeneration();
    PositionOperationToken takeToken(const MediaSessionID& mediaSessionID);
    bool videoIsLoaded() const;
    // False only while a decoder-recovery reload of the media still loads.
    bool nativeSubmissionsAreReady() const { return !mediaLoad_.decoderRecoveryIsReloading(); }
    // A decoder-recovery reload has loaded video but not its first frame.
    bool requiresRecoveryFrame() const;
    // An anchor exactly there, with the transport stable paused.
    bool hasStablePausedAnchor(double position, const PositionOperationHost& host) const;
    bool isCurrentCorrection(const PositionSeekSession& session, const PositionOperationHost& host) const;
    bool isActive(const PositionSeekSession& session) const;
    void holdPresentation(const PositionOperationToken& token);
    void retryAfterRejectedCapture();
    // Whether playback from the position has no picture left to show.
    bool endsInLastPicture(double position) const;
    void send(PositionSeekSession session, bool pauseEngine);
    void seekCommandFinished(const PositionSeekSession& session, const MPVSeekResult& result);
    void settleSeekCommand(const PositionSeekSession& session, const std::optional<MPVDecoderFrameEvidence>& evidence);
    void completeSeekSettlement(const PositionSeekSession& session, double settledPosition,
        std::optional<std::uint64_t> publicationSerial);
    void finishSeek(const PositionSeekSession& session, bool releasePresentation);

    // Scrub requests and frames.
    void holdScrubPresentation(const std::optional<PositionOperationToken>& previous, PositionOperationHost& host);
    bool sendCachedScrubPreview(InteractivePositionOperation& operation, const PositionOperationToken& token,
        std::uint64_t requestID);
    void interactiveKeyframeCompleted(const PositionOperationToken& token, std::uint64_t requestID, double target,
        const MPVSeekResult& result);
    bool acceptInteractiveKeyframeDestination(InteractivePositionOperation& operation, std::uint64_t serial,
        const PositionPublicationProvenance& provenance, PositionOperationHost& host);
    void presentInteractiveFrame(InteractivePositionOperation& operation, std::uint64_t serial,
        const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence);
    void interactiveFrameAccepted(InteractivePositionOperation& operation, std::uint64_t serial,
        const PositionPublicationProvenance& provenance);
    void completeUnpresentedInteractivePublication(InteractivePositionOperation& operation,
        const PositionPublicationProvenance& provenance);
    void retargetScrubDecode(InteractivePositionOperation& operation, double target,
        const ApproximateSeekPolicy& policy, double frameInterval);
    bool supersedesPressSeek(const InteractivePositionOperation& operation, const ApproximateSeekPolicy& policy) const;

    // Scrub ordering, retained frames and cached previews.
    bool updateScrubOrdering(InteractivePositionOperation& operation, Direction direction,
        bool allowsInitialAcquisition);
    bool rebaseInteractiveOrderingIfNeeded(InteractivePositionOperation& operation,
        std::optional<Direction> direction);
    void presentRetainedInteractiveCandidateIfEligible(InteractivePositionOperation& operation);
    CachedScrubPreviewResult drawCachedScrubPreview(InteractivePositionOperation& operation,
        const PositionOperationToken& token, double target, double frameInterval, bool allowsPartialCoverage,
        bool refresh);
    std::optional<double> scrubCacheFrameInterval(const InteractivePositionOperation& operation,
        const ApproximateSeekPolicy& policy) const;

    // Refinement of scrub requests to their exact frames.
    void seekInteractivePosition(std::uint64_t generation, double target, bool accurate,
        MPVPlaybackCommanding::SeekCompletion completion);
    void runningInteractiveKeyframeCompleted(const MPVSeekResult& result, const PositionOperationToken& token,
        std::uint64_t requestID);
    void completeRunningInteractive(double position, const MPVDecoderFrameEvidence& evidence,
        const PositionOperationToken& token, std::uint64_t requestID, std::optional<double> approximateRequestedPosition);
    void refineInteractiveSeek(double target, const PositionOperationToken& token, std::uint64_t requestID,
        bool forScrubPreview);
    void interactiveRefinementFinished(double target, const PositionOperationToken& token, std::uint64_t requestID,
        const MPVSeekResult& result);
    void completeInteractiveRefinement(InteractivePositionOperation operation, double target,
        const PositionOperationToken& token, std::uint64_t requestID, const std::optional<MPVDecoderFrameEvidence>& evidence);
    void scheduleScrubRefinement(double target, const PositionOperationToken& token, std::uint64_t requestID);
    void recordInteractiveAcquisitionFailureIfIdle();
    bool canRetireTimelinePress(const InteractivePositionOperation& operation, const ApproximateSeekPolicy& policy) const;
    MPVPlaybackCommanding::SeekCompletion onMainThread(
        std::function<void(PositionOperations&, const MPVSeekResult&)> body);

    std::weak_ptr<PositionOperationHost> host_;
    std::shared_ptr<const PlaybackCoreReading> core_;
    std::shared_ptr<const StablePauseTransition> stablePause_;
    const MPVMediaLoadCoordinator& mediaLoad_;
    std::weak_ptr<MainViewPresentation> renderView_;
    std::shared_ptr<MPVPlaybackCommanding> commands_;
    TakeRequestID takeRequestID_;
    Scheduler& scheduler_;
    MPVScrubCacheCapabilities scrubCache_;
    bool suppressStateChangeNotification_ = false;
    PlaybackGenerationCounter<PositionOperationGeneration> generations_ {};
    std::optional<ActiveOperation> activeOperation_ {};
    Timer scrubRefinement_;
    Timer captureRetry_;
    std::shared_ptr<Lifetime> lifetime_;
};

} // namespace orvan
