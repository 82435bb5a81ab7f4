#pragma once

#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"
#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Threads/Continuation.hpp"
#include "Platform/Threads/Queues/BoundedWork.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/MediaLoad/MPVMediaLoadSequence.hpp"
#include "Playback/Controller/Publication/FramePublicationRouter.hpp"
#include "Playback/Engine/Client/Events/MPVEventBridge.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVPlaybackProperty.hpp"
#include "Playback/Engine/Loading/MPVMediaLoadCoordinator.hpp"
#include "Playback/MainView/Provenance/AppDrivenMovementPublicationProvenance.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/MainView/Provenance/FramePublicationUpdate.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Interface/PlaybackPlayheadPresentation.hpp"
#include "Playback/Model/Control/MediaSession/PlaybackMediaSession.hpp"
#include "Playback/Model/Identities/LatestAsyncValueQueue.hpp"
#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/Positioning/ApproximateSeekPolicy.hpp"
#include "Playback/Model/Positioning/CommittedScrubPurpose.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationRelease.hpp"
#include "Playback/Model/Positioning/PlaybackPositionAuthority.hpp"
#include "Playback/Model/StablePlaybackAnchor.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenConfirmedProgress.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"
#include "Playback/Model/State/Movement/PlaybackMovementRegime.hpp"
#include "Playback/Model/State/PlaybackCore.hpp"
#include "Playback/Model/State/PlaybackStateOwning.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransition.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionDestination.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"
#include "Playback/Transport/Session/PlaybackPositionProjection.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Playback/Transport/Tracking/Tracking.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionResources.hpp"
#include "Rendering/Frames/RenderTransportTraceSnapshot.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct mpv_handle;
struct mpv_render_context;

namespace orvan {

class AppDrivenMovement;
class EngineDrivenMovement;
class FrameStepping;
class MPVAudioContinuousPreview;
class MPVAudioPreviewManager;
class MPVAudioRangePreview;
class MPVCommandWorker;
class MPVDecoderExecutionDomain;
class MPVHardwareDecodingRestoration;
class MPVNeighbouringFrameProvider;
class MPVPlaybackCommandWorker;
class MPVRenderView;
class MPVRenderViewMainPresentation;
class MPVSeekResult;
class PlaybackComponents;
class PlaybackObservationCoordinator;
class PlaybackObservationPublisher;
class PlaybackPauseExecutor;
class PlaybackTransportExecutor;
class PlaybackPositionExecutor;
class PlaybackPositionProjector;
class PlaybackTeardown;
class PositionOperations;

// What a controller is made with besides its views.
struct LibMPVPlaybackControllerOptions {
    using EngineOptions = MPVEngineSession::EngineOptions;

    // The engine's client library; the real one when absent. The render
    // context is always made by the real library, so an engine faked here
    // must fail to be created or initialised.
    MPVClientAPI* api = nullptr;
    // Set after the start-up options, replacing those of the same name
    // (tests pass "ao" = "null").
    EngineOptions engineOptionOverrides {};
    Scheduler* scheduler = nullptr;
    // The longest the main thread waits on the engine at once, in seconds:
    // for a read it needs now, and for all the waits of shutdown together.
    // An engine that takes longer is held up, and is left alone from then on.
    double engineWaitLimit = 2;
};

// The one object behind a playback: it owns one engine instance with its
// OpenGL render context, and every playback component — the transport and
// its stable pause, engine-driven and app-driven movement, position
// operations, frame stepping and the audio previews — and wires them to one
// another. It carries the engine's render updates onto the main loop, polls
// the engine every 0.1 s, and answers where the playback is and how the
// playhead moves. Several controllers may share the two views while media is
// replaced; each has its own decoder domain.
//
// Main thread only, but for the render-update bridge. Made with create();
// shutdown() (also run by the destructor) stops everything it started and
// destroys the engine.
class LibMPVPlaybackController final : public std::enable_shared_from_this<LibMPVPlaybackController>,
                                       public PlaybackControlling,
                                       public PlaybackStateOwning {
    struct Key {
        explicit Key() = default;
    };

public:
    using EngineOptions = LibMPVPlaybackControllerOptions::EngineOptions;
    using Options = LibMPVPlaybackControllerOptions;

    // Without a domain the controller makes its own; without a reader it
    // uses the standard one.
    static std::shared_ptr<LibMPVPlaybackController> create(MPVRenderView& renderView,
        MPVRenderView* projectionRenderView = nullptr, std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution = nullptr,
        MPVPlaybackPropertyReader readPlaybackProperty = {}, Options options = {});
    LibMPVPlaybackController(Key, MPVRenderView& renderView, MPVRenderView* projectionRenderView,
        std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution, MPVPlaybackPropertyReader readPlaybackProperty,
        Options options);
    ~LibMPVPlaybackController();
    LibMPVPlaybackController(const LibMPVPlaybackController&) = delete;
    LibMPVPlaybackController& operator=(const LibMPVPlaybackController&) = delete;

    // Stops observation, timers and every component's work, then detaches
    // the workers and destroys the engine. A second call finds idle
    // components and no engine.
    void shutdown() override;

    // The engine, while it runs.
    MPVEngineSession& engine() const { return *engine_; }
    mpv_handle* engineHandle() const { return engine_->handle(); }
    mpv_render_context* renderContext() const { return engine_->renderContext(); }
    const MPVEngineDialect& dialect() const { return engine_->dialect(); }
    const std::string& diagnosticSessionID() const { return diagnosticSessionID_; }

    // State.
    PlaybackState state() const override { return core_->state(); }
    double preferredSpeed() const override { return core_->preferredSpeed(); }
    UserFacingPlaybackState userFacingPlaybackState() const override { return core_->userFacingState(); }
    // The playback's own state, and the one place it is written.
    PlaybackCore& core() { return *core_; }
    std::optional<double> selectedTrackingRate() const override { return tracking_.rate(); }
    MPVRenderView& renderView() const { return renderView_; }
    MPVRenderView* projectionRenderView() const { return projectionRenderView_; }

    // Media load, unload and load failure.
    void load(const std::filesystem::path& url, std::optional<double> position, double preferredSpeed, bool paused,
        bool isAtEnd) override
    {
        mediaLoadSequence_->load(url, position, preferredSpeed, paused, isAtEnd);
    }
    void unload() override { mediaLoadSequence_->unload(); }
    bool relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void setBackgroundPreloading(bool enabled) override { mediaLoadSequence_->setBackgroundPreloading(enabled); }
    void setPendingLoadPaused(bool paused) override { mediaLoadSequence_->setPendingLoadPaused(paused); }
    void completePendingLoad() override { mediaLoadSequence_->completePendingLoad(); }
    MPVMediaLoadSequence& mediaLoadSequence() { return *mediaLoadSequence_; }

    // The engine's hardware decoding, put back after frame-exact work.
    MPVHardwareDecodingRestoration& hardwareDecodingRestoration() { return *hardwareDecodingRestoration_; }

    // Where the playback is and how the playhead moves: the position
    // projector's.
    PlaybackPositionProjector& positionProjector() { return *positionProjector_; }
    InternalPlaybackState internalPlaybackState() const override;
    double authoritativePosition();
    double navigationPosition() const override { return lazily().authoritativePosition(); }
    // Always present.
    std::optional<PlaybackPlayheadPresentation> playheadPresentation() const override
    {
        return lazily().currentPlayheadPresentation();
    }
    PlaybackPlayheadPresentation currentPlayheadPresentation();
    void playheadPresented(const PresentedPlayheadSample& sample) override;
    void refreshPlayheadPresentation() override;

    // Components, made on first use.
    MPVCommandWorker& commandWorker() { return engine_->commands(); }
    MPVNeighbouringFrameProvider& neighbouringFrameProvider();
    EngineDrivenMovement& engineDrivenMovement();
    const std::shared_ptr<MPVPlaybackCommandWorker>& movementCommands();
    const std::shared_ptr<MPVPlaybackCommandWorker>& positionCommands();
    const std::shared_ptr<MPVPlaybackCommandWorker>& appFrameCommands();
    PositionOperations& positionOperations();
    AppDrivenMovement& appDrivenMovement();
    PlaybackMediaSession& mediaSession();
    MPVAudioRangePreview& positionAudioPreview();
    MPVAudioContinuousPreview& continuousAudioPreview();
    StablePauseTransition& stablePauseTransition() { return *stablePauseTransition_; }
    PlaybackPauseExecutor& pauseExecutor() { return *pauseExecutor_; }
    // The transport session's and the engine-driven start-up's host.
    PlaybackTransportExecutor& transportExecutor() { return *transportExecutor_; }
    FrameStepping& frameStepping() { return *frameStepping_; }
    Tracking& tracking() { return tracking_; }
    MPVMediaLoadCoordinator& mediaLoad() { return mediaLoadSequence_->coordinator(); }
    const MPVMediaLoadCoordinator& mediaLoad() const { return mediaLoadSequence_->coordinator(); }

    // A coalesced render update, on the main loop.
    void renderUpdated(std::uint64_t serial);
    // The app-driven movement's continuous sound gained or lost the sound.
    void continuousAudioOwnershipChanged(bool owned);

    // Video renderer and frame publication.
    // The renderer shows this playback's frames on the views. With a
    // completion the picture on screen stays until the first new frame has
    // been published, which is then shown and the completion called once;
    // without one any presentation hold ends.
    void activateVideoRenderer() override { activateVideoRenderer(nullptr); }
    void activateVideoRenderer(std::function<void()> onFirstFramePublished) override;
    void setProjectionRenderingEnabled(bool enabled) override;
    // The first picture of new media, as media replacement commits it.
    void presentPreparedVideoFrame() override;
    VideoFrameReady onVideoFrameReady() const override { return onVideoFrameReady_; }
    void setOnVideoFrameReady(VideoFrameReady callback) override { onVideoFrameReady_ = std::move(callback); }

    // Observation and state publication: the refresh, the engine's
    // readings, the published state and the diagnostics snapshot.
    PlaybackObservationPublisher& observationPublisher() { return *observationPublisher_; }

    // Pause and play requests, made by the pause executor.
    void setPaused(bool paused) override;
    void setPausedInternally(bool paused) override;
    void selectUserFacingPlaybackState(UserFacingPlaybackState state) override;
    bool isScrubbing() const override { return core_->isScrubbing(); }
    void setScrubbing(bool scrubbing) override;
    bool hasPendingFrameSteps() const override;
    // Never absent: the media session is made on first use.
    std::optional<MediaSessionID> playbackMediaSessionID() const override { return lazily().mediaSession().id(); }
    bool mediaIsAtEnd() const override { return core_->state().isAtEnd; }
    double mediaDuration() const override { return core_->state().duration; }
    std::optional<double> mediaFirstFramePosition() const override;
    double preferredPlaybackSpeed() const override { return core_->preferredSpeed(); }

    // Transitions a feature opens from a stable pause, run by the transport executor.
    bool beginTransition(const PlaybackTransition& transition, const StablePlaybackAnchor& from) override;
    void finishTransition(std::uint64_t identity, PlaybackTransitionOutcome outcome) override;
    std::function<void(const EngineDrivenMovementConfirmation&)> onEngineDrivenMovementConfirmed;

    // Seeking, scrubbing, keyboard navigation and frame steps, and the
    // position operations' host: the position executor's.
    PlaybackPositionExecutor& positionExecutor() { return *positionExecutor_; }
    void seek(double to, bool accurate) override;
    void seekBy(double delta) override;
    void pauseEngineForScrubbing() override;
    void beginScrubPositionSession() override;
    void replaceScrubPositionTarget(double target, bool evenIfDisplayed,
        std::optional<OrderedFramePresentation::Direction> presentationDirection,
        ApproximateSeekPolicy seekPolicy = ApproximateSeekPolicy::exactWithIntermediaryFrames()) override;
    void finishScrubPositionAsPaused(double position) override;
    void finishPlayingScrubPosition(double position) override;
    void finishCommittedScrubPosition(double position, CommittedScrubPurpose purpose) override;
    void finishContinuousScrubPosition(double position, CommittedScrubPurpose purpose) override;
    void cancelScrubPositionTransaction() override;
    void resumePlayingFromPreparedPosition(double position) override;
    void resumeTrackingFromPreparedPosition(double position, double rate) override;
    void beginKeyboardNavigation(KeyboardNavigationDirection direction, bool allowsAudio) override;
    void changeKeyboardNavigationDirection(KeyboardNavigationDirection direction) override;
    void previewKeyboardNavigation(double target, KeyboardNavigationDirection direction,
        ApproximateSeekPolicy seekPolicy) override;
    void endKeyboardNavigation(double position, bool resumePlayback, KeyboardNavigationRelease release) override;
    void cancelKeyboardNavigation(bool resumePlayback) override;
    void stepFrame(KeyboardNavigationDirection direction,
        std::optional<PlaybackTracePrecisionSource> traceSource) override;
    // A decoder-recovery reload has loaded video but not its first frame.
    bool positionRequiresRecoveryFrame() const;

    // Tracks, subtitles, volume and mute.
    // A poll that also reads the track list again.
    void refreshTrackList() override;
    void selectAudioTrack(std::int64_t id) override;
    void selectVideoTrack(std::int64_t id) override;
    void selectSubtitleTrack(std::int64_t id) override;
    void setSubtitlesVisible(bool visible) override;
    void setSubtitleMarginOffset(double offset) override;
    // The completion runs once on the main thread after the write, also when
    // nothing could be written.
    void prepareSubtitleMarginOffset(double offset, std::function<void()> completion) override;
    void addSubtitle(const std::filesystem::path& url) override;
    void removeSubtitle(std::int64_t id) override;
    // 0 to 100 as the user sees it; the engine gets it on its own scale.
    void setVolume(double volume) override;
    void setMuted(bool muted) override;

    // Controller surface.
    QWidget* videoView() const override;
    QWidget* projectionVideoView() const override;
    // A switched video track has not shown its first frame yet.
    bool isPreparingVideoTrack() const override;
    void setColorProfileEnabled(bool enabled) override;
    void setControlsBackdrop(double alpha) override;
    ColorProfileDiagnostics colorProfileDiagnostics() const override;
    // The engine's current video frame, at the video's own size.
    void copyCurrentVideoFrame(VideoFrameCompletion completion) override;
    // The callbacks the owner installs; none at first, and never cleared here.
    StateChange onStateChange() const override;
    void setOnStateChange(StateChange callback) override;
    UserFacingStateChange onUserFacingPlaybackStateChange() const override { return onUserFacingPlaybackStateChange_; }
    void setOnUserFacingPlaybackStateChange(UserFacingStateChange callback) override { onUserFacingPlaybackStateChange_ = std::move(callback); }
    DiagnosticsDisplayIsRequested diagnosticsDisplayIsRequested() const override;
    void setDiagnosticsDisplayIsRequested(DiagnosticsDisplayIsRequested callback) override;
    LoadFailure onLoadFailure() const override { return onLoadFailure_; }
    void setOnLoadFailure(LoadFailure callback) override { onLoadFailure_ = std::move(callback); }
    VideoTrackFrameReady onVideoTrackFrameReady() const override { return onVideoTrackFrameReady_; }
    void setOnVideoTrackFrameReady(VideoTrackFrameReady callback) override { onVideoTrackFrameReady_ = std::move(callback); }
    PositionReport onStableAnchorEstablished() const override { return onStableAnchorEstablished_; }
    void setOnStableAnchorEstablished(PositionReport callback) override { onStableAnchorEstablished_ = std::move(callback); }
    PositionReport onPositionOperationSettled() const override { return onPositionOperationSettled_; }
    void setOnPositionOperationSettled(PositionReport callback) override { onPositionOperationSettled_ = std::move(callback); }
    CommittedScrubSettled onCommittedScrubSettled() const override { return onCommittedScrubSettled_; }
    void setOnCommittedScrubSettled(CommittedScrubSettled callback) override { onCommittedScrubSettled_ = std::move(callback); }
    ApproximateSeekResolved onApproximateSeekResolved() const override { return onApproximateSeekResolved_; }
    void setOnApproximateSeekResolved(ApproximateSeekResolved callback) override { onApproximateSeekResolved_ = std::move(callback); }
    LogicalNavigationPosition logicalNavigationPosition() const override { return logicalNavigationPosition_; }
    void setLogicalNavigationPosition(LogicalNavigationPosition callback) override { logicalNavigationPosition_ = std::move(callback); }
    PresentedPlayhead presentedPlayhead() const override { return presentedPlayhead_; }
    void setPresentedPlayhead(PresentedPlayhead callback) override { presentedPlayhead_ = std::move(callback); }
    PlayheadTargetLag playheadTargetLag() const override { return playheadTargetLag_; }
    void setPlayheadTargetLag(PlayheadTargetLag callback) override { playheadTargetLag_ = std::move(callback); }

    // Diagnostics snapshot.
    // Also feeds the transition watchdog the transition in force.
    PlaybackDiagnosticsSnapshot playbackDiagnosticsSnapshot() const override;
    DiagnosticsChange onPlaybackDiagnosticsChange() const override;
    void setOnPlaybackDiagnosticsChange(DiagnosticsChange callback) override;

    // Speed and tracking, run by the transport executor; stable anchor waits.
    void setSpeed(double rate) override;
    void setTrackingRate(double rate) override;
    void rebaseTracking(double position) override;
    PlaybackPositionAuthority endTracking(double position, bool resumePlayback) override;
    void stopTracking(bool paused) override;
    std::optional<PlaybackMovementRegime> movementRegime() const override;
    // Answer on a later turn of the main loop, never inside the call.
    void waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
        const CancellationToken& cancellation = {}) override;
    void waitForStablePlaybackAnchor(Continuation<bool> completion, const CancellationToken& cancellation = {}) override;

private:
    // The components made on first use and the teardown recipes
    // (LibMPVPlaybackControllerTeardown.cpp), as every owner is given them.
    class ComponentsSide;
    class TeardownSide;
    void makeTeardownSide();
    PlaybackComponents& components();
    PlaybackTeardown& teardown();
    std::shared_ptr<ComponentsSide> componentsSide_;
    std::shared_ptr<TeardownSide> teardownSide_;

    // Media load, unload and load failure.
    std::unique_ptr<PlaybackMediaSession> makeMediaSession();

    void wireComponents();
    void initializeEngine();
    void setPrimaryAudioSuppressed(bool suppressed);
    std::optional<double> decodedPreviewFrameInterval(double rate, bool allowsAudio) const;

    // Video renderer and frame publication.
    RenderTransportTraceSnapshot renderTransportTraceSnapshot();
    void establishMediaLoadAnchorIfDrawn(std::uint64_t serial);
    void mediaLoadFrameCaptured(std::optional<std::uint64_t> serial, const MediaSessionID& id,
        const MPVDecoderFrameEvidence& evidence);
    void commitMediaLoadFrame(std::uint64_t serial, const MediaSessionID& id, const MPVDecoderFrameEvidence& evidence,
        const StablePauseTransition::Pending& pending);
    bool preparingMediaLoad();
    void reportPreparedVideoFrameIfPossible();
    void installRenderDemand();

    // The pause executor: the stable pause's host, and what it asks of this
    // playback (LibMPVPlaybackControllerPause.cpp).
    class PauseSide;
    void makePauseExecutor();
    std::shared_ptr<PauseSide> pauseSide_;
    std::unique_ptr<PlaybackPauseExecutor> pauseExecutor_;

    // A query may make the components it reads; nothing observable changes.
    LibMPVPlaybackController& lazily() const { return const_cast<LibMPVPlaybackController&>(*this); }

    // Controller surface.
    UserFacingStateChange onUserFacingPlaybackStateChange_;
    LoadFailure onLoadFailure_;
    VideoTrackFrameReady onVideoTrackFrameReady_;
    PositionReport onStableAnchorEstablished_;
    PositionReport onPositionOperationSettled_;
    CommittedScrubSettled onCommittedScrubSettled_;
    ApproximateSeekResolved onApproximateSeekResolved_;
    LogicalNavigationPosition logicalNavigationPosition_;
    PresentedPlayhead presentedPlayhead_;
    PlayheadTargetLag playheadTargetLag_;

    Scheduler& scheduler_;

    // Shared only with the components that read it.
    const std::shared_ptr<PlaybackCore> core_ = std::make_shared<PlaybackCore>();
    std::string diagnosticSessionID_;

    MPVRenderView& renderView_;
    MPVRenderView* projectionRenderView_;
    std::shared_ptr<MPVRenderViewMainPresentation> mainPresentation_;
    std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution_;
    MPVPlaybackPropertyReader readPlaybackProperty_;

    std::shared_ptr<MPVAudioPreviewManager> audioPreviewManager_;
    std::shared_ptr<MPVAudioRangePreview> positionAudioPreview_;
    std::shared_ptr<MPVAudioContinuousPreview> continuousAudioPreview_;
    std::shared_ptr<MPVNeighbouringFrameProvider> neighbouringFrameProvider_;
    std::shared_ptr<FrameStepping> frameStepping_;
    Tracking tracking_;
    std::shared_ptr<EngineDrivenMovement> engineDrivenMovement_;
    std::shared_ptr<MPVPlaybackCommandWorker> movementCommands_;
    std::shared_ptr<MPVPlaybackCommandWorker> positionCommands_;
    std::shared_ptr<MPVPlaybackCommandWorker> appFrameCommands_;
    std::unique_ptr<PositionOperations> positionOperations_;
    // The position executor, and what it asks of this playback.
    class PositionExecutorSide;
    void makePositionExecutor();
    std::shared_ptr<PositionExecutorSide> positionExecutorSide_;
    std::unique_ptr<PlaybackPositionExecutor> positionExecutor_;
    // The position projector, and what it asks of this playback.
    class PositionProjectorSide;
    void makePositionProjector();
    std::shared_ptr<PositionProjectorSide> positionProjectorSide_;
    std::unique_ptr<PlaybackPositionProjector> positionProjector_;
    std::shared_ptr<AppDrivenMovement> appDrivenMovement_;
    std::shared_ptr<StablePauseTransition> stablePauseTransition_;
    std::unique_ptr<PlaybackMediaSession> mediaSession_;
    // The transport executor, and what it asks of this playback.
    class TransportSide;
    void makeTransportExecutor();
    std::shared_ptr<TransportSide> transportSide_;
    std::shared_ptr<PlaybackTransportExecutor> transportExecutor_;
    // The media load sequence, and what it asks of this playback.
    class MediaLoadSide;
    void makeMediaLoadSequence();
    std::shared_ptr<MediaLoadSide> mediaLoadSide_;
    std::unique_ptr<MPVMediaLoadSequence> mediaLoadSequence_;

    // The engine instance, its render context and every write on it.
    std::unique_ptr<MPVEngineSession> engine_;

    // The frame publication router, and what it asks of this playback.
    class FramePublicationSide;
    void makeFramePublicationRouter();
    std::shared_ptr<FramePublicationSide> framePublicationSide_;
    std::unique_ptr<FramePublicationRouter> framePublicationRouter_;

    // The hardware decoding restoration, and what it asks of this playback.
    class HardwareDecodingSide;
    void makeHardwareDecodingRestoration();
    std::shared_ptr<HardwareDecodingSide> hardwareDecodingSide_;
    std::unique_ptr<MPVHardwareDecodingRestoration> hardwareDecodingRestoration_;

    // The observation publisher, and what it asks of this playback.
    class ObservationSide;
    void makeObservationPublisher();
    std::shared_ptr<ObservationSide> observationSide_;
    std::unique_ptr<PlaybackObservationPublisher> observationPublisher_;

    // Video renderer.
    bool projectionRenderingEnabled_ = false;
    VideoFrameReady onVideoFrameReady_;

    // Where a backward step found the media's first frame, and in which media.
    std::optional<std::pair<MediaSessionID, double>> firstFrame_;
};

} // namespace orvan
