/*
 * Builds the parts of one playback around a single engine session and connects them with
 * callbacks. The constructor makes what can exist before the controller is owned; create then
 * wires the components, starts the engine, installs render demand and starts the observation
 * refresh, in that order. Parts made on first use are kept in members, and other owners reach them
 * through ComponentsSide. A render update comes from the session's bridge to renderUpdated, which
 * feeds the media load and asks for a readiness observation. Changes in who owns the continuous
 * sound end in a mute write on the main engine.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Pause/PlaybackPauseExecutor.hpp"
#include "Playback/Controller/PlaybackComponents.hpp"
#include "Playback/Controller/Position/PlaybackPositionExecutor.hpp"
#include "Playback/Controller/Position/PlaybackPositionProjector.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Engine/Client/MPVEngineOptions.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Movement/AppDriven/EngineFrames/MPVAppDrivenMovementFrameProvider.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioContinuousPreview.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioRangePreview.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

namespace orvan {

namespace {

// The preview engine speaks to the same library, and tries the same sound
// outputs with the same overrides, as the player's engine.
MPVAudioPreviewManager::Environment audioPreviewEnvironment(MPVClientAPI& api,
    const LibMPVPlaybackController::EngineOptions& overrides)
{
    MPVAudioPreviewManager::Environment environment;
    environment.api = &api;
    environment.engineOptions = MPVEngineOptions::overridden({ { "ao", MPVEngineOptions::soundOutputs } }, overrides);
    return environment;
}

// A command worker on the player's engine, told the process's decision about
// the engine framework's revocable seeks.
std::shared_ptr<MPVPlaybackCommandWorker> playbackCommands(std::shared_ptr<MPVDecoderExecutionDomain> execution,
    MPVClientAPI& api)
{
    return MPVPlaybackCommandWorker::create(std::move(execution),
        { .api = &api, .supportsRevocableSeeks = MPVScrubCache::supportsRevocableSeeks() });
}

MPVClientAPI& engineAPI(const LibMPVPlaybackController::Options& options)
{
    // The constructor asks here for the preview engine, for the engine session and for a decoder
    // domain it has to make itself, so they all speak to one API: the caller's, or the shared
    // library one when the options carry none.
    return options.api ? *options.api : LibMPVClientAPI::shared();
}

} // namespace

// The components made on first use, as the owners reach them.
class LibMPVPlaybackController::ComponentsSide final : public PlaybackComponents {
public:
    explicit ComponentsSide(LibMPVPlaybackController& controller)
        : controller_(controller)
    {
    }

    PlaybackMediaSession& mediaSession() override { return controller_.mediaSession(); }
    PositionOperations& positionOperations() override { return controller_.positionOperations(); }
    const std::shared_ptr<AppDrivenMovement>& appDrivenMovement() override
    {
        // Called for its effect: it makes the movement when there is none. The member is returned
        // afterwards because callers need the shared pointer, while the accessor gives a plain
        // reference.
        controller_.appDrivenMovement();
        return controller_.appDrivenMovement_;
    }
    EngineDrivenStartup& engineStartup() override { return controller_.transportExecutor_->engineStartup(); }
    const std::shared_ptr<MPVPlaybackCommandWorker>& movementCommands() override
    {
        return controller_.movementCommands();
    }
    // Unlike the accessors above, the three "made" ones create nothing: they answer null until the
    // component exists. Use them where the question is whether a component is there, for instance
    // to stop a movement without first making one.
    PlaybackMediaSession* madeMediaSession() override { return controller_.mediaSession_.get(); }
    PositionOperations* madePositionOperations() override { return controller_.positionOperations_.get(); }
    AppDrivenMovement* madeAppDrivenMovement() override { return controller_.appDrivenMovement_.get(); }
    PlaybackPauseExecutor& pauseExecutor() override { return *controller_.pauseExecutor_; }
    PlaybackObservationPublisher& observationPublisher() override { return *controller_.observationPublisher_; }
    MPVHardwareDecodingRestoration& hardwareDecodingRestoration() override
    {
        return *controller_.hardwareDecodingRestoration_;
    }

private:
    // A plain reference with no hold on the controller, so this object must not be used once the
    // controller is gone.
    LibMPVPlaybackController& controller_;
};

std::shared_ptr<LibMPVPlaybackController> LibMPVPlaybackController::create(MPVRenderView& renderView,
    MPVRenderView* projectionRenderView, std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution,
    MPVPlaybackPropertyReader readPlaybackProperty, Options options)
{
    auto controller = std::make_shared<LibMPVPlaybackController>(Key(), renderView, projectionRenderView,
        std::move(decoderExecution), std::move(readPlaybackProperty), std::move(options));
    // Every callback holds the controller weakly, so the wiring waits until
    // it is owned.
    controller->wireComponents();
    // Runs after the wiring because the engine's render updates need the handler that
    // wireComponents puts on the bridge.
    controller->initializeEngine();
    controller->installRenderDemand();
    controller->observationPublisher_->startRefresh();
    return controller;
}

// Members are initialised in the order of their declaration, whatever the order written here, and
// that order matters. The preview manager reads the option overrides, which the engine session
// then moves out of the options. The session in turn is given the presentation, the decoder
// domain, the property reader and the scheduler's clock, so these have to be ready before it.
LibMPVPlaybackController::LibMPVPlaybackController(Key, MPVRenderView& renderView, MPVRenderView* projectionRenderView,
    std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution, MPVPlaybackPropertyReader readPlaybackProperty,
    Options options)
    : scheduler_(options.scheduler ? *options.scheduler : MainThreadScheduler::shared())
    , diagnosticSessionID_(Uuid::random().toString().substr(0, 8))
    , renderView_(renderView)
    , projectionRenderView_(projectionRenderView)
    , mainPresentation_(std::make_shared<MPVRenderViewMainPresentation>(renderView))
    , decoderExecution_(
          decoderExecution ? std::move(decoderExecution) : MPVDecoderExecutionDomain::create(engineAPI(options)))
    , readPlaybackProperty_(std::move(readPlaybackProperty))
    , audioPreviewManager_(MPVAudioPreviewManager::create(
          audioPreviewEnvironment(engineAPI(options), options.engineOptionOverrides)))
    , frameStepping_(std::make_shared<FrameStepping>())
    // The stable pause calls these only while its host, the pause executor
    // this controller owns, lives.
    , stablePauseTransition_(StablePauseTransition::create({
          .scheduler = scheduler_,
          .core = core_,
          .setEnginePaused = [this](bool paused) { engine_->setFlag("pause", paused); },
          .mediaSessionID = [this] { return mediaSession().id(); },
          .displayedPlayhead = [this] { return presentedPlayhead_ ? presentedPlayhead_() : std::nullopt; },
      }))
    , engine_(std::make_unique<MPVEngineSession>(MPVEngineSession::Surroundings {
          .api = engineAPI(options),
          .optionOverrides = std::move(options.engineOptionOverrides),
          .waitLimit = options.engineWaitLimit,
          .mainView = renderView,
          .projectionView = projectionRenderView,
          .presentation = mainPresentation_,
          .decoderExecution = decoderExecution_,
          .readPlaybackProperty = readPlaybackProperty_,
          .clock = scheduler_.clock(),
          // The engine session is this controller's own.
          .dropReadings = [this] {
              // The publisher is made during the wiring, later than the session, so a write made
              // before that finds it null and has no readings to drop.
              if (observationPublisher_) {
                  observationPublisher_->dropReadings();
              }
          },
      }))
{
}

LibMPVPlaybackController::~LibMPVPlaybackController()
{
    // The last owner is gone by now, so weak holds on the controller no longer lock: the callbacks
    // wired below do nothing if they are called during this shutdown.
    shutdown();
}

// MARK: - Wiring

void LibMPVPlaybackController::wireComponents()
{
    // Every owner is given these as it is made.
    componentsSide_ = std::make_shared<ComponentsSide>(*this);
    makeTeardownSide();
    makeMediaLoadSequence();
    makePositionProjector();
    makePositionExecutor();
    const auto weak = weak_from_this();
    // The bridge posts its deliveries to the main thread, so renderUpdated runs there and not on
    // the engine's callback thread.
    engine_->renderUpdates().setOnUpdate([weak](std::uint64_t serial) {
        if (const auto self = weak.lock()) {
            self->renderUpdated(serial);
        }
    });

    // Makes the provider if needed. It has to exist before frameStepping_ is connected further
    // down, which is given the member itself.
    auto& neighbours = neighbouringFrameProvider();
    // The pin, the release and the reveal below all name this owner, so they act on one and the
    // same hold of the presentation.
    const auto stepOwner = FramePresentationHoldOwner::nativeFrameStep();
    neighbours.onPreviewNeighbour = [weak](const FrameStepPreviewRequest& request) -> std::optional<PresentationFrame> {
        const auto self = weak.lock();
        // A request carries the id of the media it was made for. One left over from media that has
        // since been replaced gets no preview.
        if (!self || !MPVScrubCache::supportsNeighbourPreview() || request.mediaSessionID != self->mediaSession().id()) {
            return std::nullopt;
        }
        const auto interval = MPVScrubCache::frameInterval(self->core_->state(), self->positionRequiresRecoveryFrame());
        if (!interval) {
            return std::nullopt;
        }
        return self->renderView_.previewCachedNeighbour(request, *interval);
    };
    neighbours.onRepinDrawnPreview = [weak, stepOwner] {
        // Pins the preview that was really drawn, by its own serial. Without a controller or a
        // drawn preview the answer is false and nothing is pinned.
        const auto self = weak.lock();
        const auto preview = self ? self->renderView_.drawnStepPreview() : std::nullopt;
        return preview && self->renderView_.pinFramePresentation(stepOwner, preview->serial);
    };
    neighbours.onKeepDrawnPreview = [weak] {
        const auto self = weak.lock();
        if (auto* pipeline = self ? self->renderView_.framePipeline() : nullptr) {
            pipeline->keepDrawnStepPreview();
        }
    };
    neighbours.onHoldPresentation = [weak] {
        const auto self = weak.lock();
        // With the controller gone the caller still gets a hold, but an empty one.
        return self ? self->stablePauseTransition_->takeFrameNavigationPresentationOwnership() : FramePresentationHold {};
    };
    neighbours.onReleasePresentation = [weak, stepOwner](bool showLatest) {
        if (const auto self = weak.lock()) {
            self->renderView_.releaseFramePresentation(stepOwner, showLatest);
        }
    };
    neighbours.onRevealPresentation = [weak, stepOwner](std::uint64_t serial) {
        // Follows the serial back to its publication's origin, from there to the capture and then
        // to the position provenance. A missing link gives null for the rest of the chain and the
        // answer is false. A frame captured for another stage, such as an ordinary seek, is
        // refused as well, so a step cannot reveal a picture it did not produce. The provenance is
        // dereferenced only after the null check in front of it.
        const auto self = weak.lock();
        auto* pipeline = self ? self->renderView_.framePipeline() : nullptr;
        const auto origin = pipeline ? pipeline->framePublicationOrigin(serial) : std::nullopt;
        const auto* capture = origin ? origin->capture() : nullptr;
        const auto* provenance = capture ? capture->provenance.positionProvenance() : nullptr;
        return provenance && provenance->stage == PositionPublicationStage::nativeFrameStep
            && self->renderView_.acceptPositionFrame(stepOwner, *provenance, serial);
    };
    neighbours.onRevealPreview = [weak](std::uint64_t serial) {
        const auto self = weak.lock();
        return self && self->renderView_.revealStepPreview(serial);
    };
    neighbours.onCaptureFrame = [weak](const PositionPublicationProvenance& provenance,
                                    const MPVDecoderFrameEvidence& evidence) {
        if (const auto self = weak.lock()) {
            self->renderView_.publishCurrentFrame(provenance, evidence);
        }
    };
    neighbours.onPresentationTraceSnapshot = [weak] {
        const auto self = weak.lock();
        return self ? self->renderView_.framePresentationTraceSnapshot() : FramePresentationTraceSnapshot {};
    };
    neighbours.onSampleEngine = [weak] {
        if (const auto self = weak.lock()) {
            self->observationPublisher_->requestPlaybackObservation(false);
        }
    };
    // The serial is looked up together with the media id. Without a controller or a frame pipeline
    // there is no position.
    neighbours.onDrawnFramePosition = [weak](const MediaSessionID& media, std::uint64_t serial) -> std::optional<double> {
        const auto self = weak.lock();
        auto* pipeline = self ? self->renderView_.framePipeline() : nullptr;
        return pipeline ? pipeline->sampledPosition(serial, media) : std::nullopt;
    };
    neighbours.onFirstFrameFound = [weak](const MediaSessionID& media, double position) {
        if (const auto self = weak.lock()) {
            // Stored with the id of its media, which lets mediaFirstFramePosition tell a current
            // record from an old one. A later find replaces it.
            self->firstFrame_ = { media, position };
        }
    };

    // The returned reference is not needed here: the call fills engineDrivenMovement_ before the
    // transport and pause executors are made.
    engineDrivenMovement();
    makeTransportExecutor();
    makePauseExecutor();
    // The new rate is ignored; it only tells that the diagnostics have to be published again. The
    // handler dereferences observationPublisher_, which the last step of this method makes, so a
    // rate must not be published before the wiring is complete.
    tracking_.onRatePublished = [weak](std::optional<double>) {
        if (const auto self = weak.lock()) {
            self->observationPublisher_->publishDiagnostics();
        }
    };
    // Frame stepping sees the controller through a weak hold on its PlaybackStateOwning side. A
    // step that needs a settled pause first goes through the callback, and its completion is
    // handed on to the stable pause transition.
    frameStepping_->connect(std::weak_ptr<PlaybackStateOwning>(weak), neighbouringFrameProvider_,
        [weak](FrameStepping::StablePauseCompletion completion) {
            if (const auto self = weak.lock()) {
                self->stablePauseTransition_->transitionToStablePaused(std::move(completion));
            }
        });
    makeFramePublicationRouter();

    makeHardwareDecodingRestoration();
    makeObservationPublisher();
}

// Where a backward step found the media's first frame, while it is the
// media playing now.
std::optional<double> LibMPVPlaybackController::mediaFirstFramePosition() const
{
    // An old record is not erased when the media changes; it merely stops matching. A first frame
    // found at 0.04 for one media gives none as soon as another id is current. The empty check
    // comes first, so the media session, which is made on first use, is not asked for when nothing
    // was recorded.
    if (!firstFrame_ || firstFrame_->first != lazily().mediaSession().id()) {
        return std::nullopt;
    }
    return firstFrame_->second;
}

// MARK: - Components

PlaybackComponents& LibMPVPlaybackController::components() { return *componentsSide_; }

MPVNeighbouringFrameProvider& LibMPVPlaybackController::neighbouringFrameProvider()
{
    if (!neighbouringFrameProvider_) {
        // Fills positionAudioPreview_, which is passed as a member just below and would be null
        // without this call.
        positionAudioPreview();
        neighbouringFrameProvider_ = std::make_shared<MPVNeighbouringFrameProvider>(
            playbackCommands(decoderExecution_, engine_->api()), positionAudioPreview_,
            scheduler_.clock());
    }
    return *neighbouringFrameProvider_;
}

EngineDrivenMovement& LibMPVPlaybackController::engineDrivenMovement()
{
    if (!engineDrivenMovement_) {
        engineDrivenMovement_ = std::make_shared<EngineDrivenMovement>(
            playbackCommands(decoderExecution_, engine_->api()));
    }
    return *engineDrivenMovement_;
}

const std::shared_ptr<MPVPlaybackCommandWorker>& LibMPVPlaybackController::movementCommands()
{
    // Movement, position and app-driven frames each keep a worker of their own, made in the same
    // way. The workers share the decoder execution domain and the API, so work is coordinated
    // there and not by sharing one worker.
    if (!movementCommands_) {
        movementCommands_ = playbackCommands(decoderExecution_, engine_->api());
    }
    return movementCommands_;
}

const std::shared_ptr<MPVPlaybackCommandWorker>& LibMPVPlaybackController::positionCommands()
{
    if (!positionCommands_) {
        positionCommands_ = playbackCommands(decoderExecution_, engine_->api());
    }
    return positionCommands_;
}

const std::shared_ptr<MPVPlaybackCommandWorker>& LibMPVPlaybackController::appFrameCommands()
{
    if (!appFrameCommands_) {
        appFrameCommands_ = playbackCommands(decoderExecution_, engine_->api());
    }
    return appFrameCommands_;
}

PositionOperations& LibMPVPlaybackController::positionOperations()
{
    if (!positionOperations_) {
        // The executor answers them for this controller, and lives as long.
        std::weak_ptr<PositionOperationHost> host;
        // Locking fails when the controller's last owner is already gone. The operations are then
        // made with an empty host.
        if (const auto self = weak_from_this().lock()) {
            // An aliasing pointer: it shares ownership of the controller but points at its
            // executor. The weak host therefore locks for as long as the controller lives, though
            // the executor itself is not owned through it. The executor has to be made before the
            // first call, as the address is taken here once.
            host = std::shared_ptr<PositionOperationHost>(self, positionExecutor_.get());
        }
        positionOperations_ = std::make_unique<PositionOperations>(
            host, core_, stablePauseTransition_, mediaLoad(),
            mainPresentation_, positionCommands(),
            [weak = weak_from_this()]() -> std::optional<std::uint64_t> {
                // The ids come from the session's single counter, which app-driven movement draws
                // on too, so replies to the two cannot be mistaken for each other. No id is given
                // once the controller is gone.
                const auto self = weak.lock();
                return self ? std::optional(self->engine_->takeAsyncRequestID()) : std::nullopt;
            },
            scheduler_);
    }
    return *positionOperations_;
}

AppDrivenMovement& LibMPVPlaybackController::appDrivenMovement()
{
    if (!appDrivenMovement_) {
        const auto weak = weak_from_this();
        // The order inside matters for the sound preview: the comma expression first runs
        // continuousAudioPreview(), which fills the member, and then passes that member on. In the
        // same way sharedCommands() makes the engine's main queue if nobody has used it yet, so
        // the movement's property writes go through the queue the rest of the session uses.
        appDrivenMovement_ = AppDrivenMovement::create({
            .renderView = mainPresentation_,
            .engine = AppDrivenMovement::EngineProperties::commandWorker(
                engine_->sharedCommands()),
            .frameProvider = std::make_shared<MPVAppDrivenMovementFrameProvider>(appFrameCommands()),
            .audioPreview = (continuousAudioPreview(), continuousAudioPreview_),
            .takeRequestID = [weak]() -> std::optional<std::uint64_t> {
                const auto self = weak.lock();
                return self ? std::optional(self->engine_->takeAsyncRequestID()) : std::nullopt;
            },
            .takePreviewGeneration = [weak]() -> std::optional<PreviewGeneration> {
                const auto self = weak.lock();
                // Taking a generation advances the media session's counter, so two calls give two
                // different generations. It also makes the media session if there is none yet.
                return self ? std::optional(self->mediaSession().previewGenerations().advance()) : std::nullopt;
            },
            .onAudioOwnershipChanged = [weak](bool owned) {
                if (const auto self = weak.lock()) {
                    self->continuousAudioOwnershipChanged(owned);
                } },
            .decodedPreviewFrameInterval = [weak](double rate, bool allowsAudio) -> std::optional<double> {
                const auto self = weak.lock();
                return self ? self->decodedPreviewFrameInterval(rate, allowsAudio) : std::nullopt;
            },
            .scheduler = &scheduler_,
        });
    }
    return *appDrivenMovement_;
}

PlaybackMediaSession& LibMPVPlaybackController::mediaSession()
{
    if (!mediaSession_) {
        mediaSession_ = makeMediaSession();
    }
    return *mediaSession_;
}

std::unique_ptr<PlaybackMediaSession> LibMPVPlaybackController::makeMediaSession()
{
    // The weak host is taken from transportExecutor_ as it stands at this moment. A session made
    // before the executor would keep an empty host, because the session is kept and not made
    // again.
    return std::make_unique<PlaybackMediaSession>(std::weak_ptr<PlaybackTransportSessionHost>(transportExecutor_),
        [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->observationPublisher_->publishDiagnostics();
            }
        });
}

MPVAudioRangePreview& LibMPVPlaybackController::positionAudioPreview()
{
    if (!positionAudioPreview_) {
        // The range preview here and the continuous one below are separate objects on the same
        // manager, and so share its preview engine.
        positionAudioPreview_ = std::make_shared<MPVAudioRangePreview>(audioPreviewManager_);
    }
    return *positionAudioPreview_;
}

MPVAudioContinuousPreview& LibMPVPlaybackController::continuousAudioPreview()
{
    if (!continuousAudioPreview_) {
        continuousAudioPreview_ = std::make_shared<MPVAudioContinuousPreview>(audioPreviewManager_);
    }
    return *continuousAudioPreview_;
}

// The scrub cache's decoder may serve app-driven movement only where the
// movement's own sound cannot be wanted: backward, silent, without an audio
// track, muted, or with the main engine's sound already suppressed. The
// program's own cache decodes whole keyframe intervals forward on one
// worker: it serves backward movement alone, and forward movement keeps the
// engine's own frames, which run ahead of any such decode.
std::optional<double> LibMPVPlaybackController::decodedPreviewFrameInterval(double rate, bool allowsAudio) const
{
    // With the program's own decoded cache a rate of 1 ends here, while -1 and 0 go on. With a
    // cache of another kind forward rates go on too and are judged by their sound.
    if (!MPVScrubCache::supportsScrubPreviewRefresh() || (rate > 0 && MPVScrubCache::usesDecodedFrameCache())) {
        return std::nullopt;
    }
    // Reached by a forward rate whose sound could be wanted. At rate 2 with audio allowed, a track
    // selected and no mute, the answer is none as long as the main engine is heard; once its sound
    // is suppressed the same call gets the frame interval. A rate of 0 counts with the backward
    // ones. Written as a negated comparison, the test also treats a rate that is not a number as
    // forward.
    if (!(rate <= 0) && allowsAudio && core_->state().selectedAudioTrackID && !core_->state().isMuted
        && !core_->primaryAudioIsSuppressed()) {
        return std::nullopt;
    }
    // This can still be none, when no frame interval can be told from the current state.
    return MPVScrubCache::frameInterval(core_->state(), positionRequiresRecoveryFrame());
}

// MARK: - Render updates, sound and the engine's log

void LibMPVPlaybackController::renderUpdated(std::uint64_t serial)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.updateHandled",
        [serial] { return PlaybackTraceEvent { .publicationSerial = serial }; });
    // The serial matters to a load that is still waiting for its media. The two steps after this
    // run on every update, whether a load is pending or not.
    if (mediaLoad().pendingURL()) {
        mediaLoad().observedRender(serial);
    }
    reportPreparedVideoFrameIfPossible();
    observationPublisher_->playbackObservations().requestMediaLoadReadiness("renderUpdate");
}

void LibMPVPlaybackController::continuousAudioOwnershipChanged(bool owned)
{
    // Giving up the sound lifts the suppression whatever the movement's state, so the main engine
    // cannot stay silent after a movement that has already ended.
    if (!owned) {
        // The movement member is read directly and checked for null, since its accessor would make
        // a movement just to find it inactive. Ownership is granted to an active movement over
        // video, and the main engine is then silenced so that the two are not heard together.
        setPrimaryAudioSuppressed(false);
    } else if (appDrivenMovement_ && appDrivenMovement_->isActive() && core_->state().hasVideo()) {
        setPrimaryAudioSuppressed(true);
    } else {
        // The claim came too late, after the movement ended, or there is no video. The preview is
        // stopped and the main engine's sound is left as it was.
        audioPreviewManager_->stopContinuous();
    }
}

void LibMPVPlaybackController::setPrimaryAudioSuppressed(bool suppressed)
{
    // When the core answers false, neither the engine nor the trace is touched.
    if (!core_->setPrimaryAudioSuppressed(suppressed)) {
        return;
    }
    // The engine has one mute flag for two reasons, so both are combined. When suppression ends
    // while the user has muted, false or true gives true and the engine stays silent; without the
    // user's mute it gives false and the sound returns. Writing the suppression alone would undo
    // the user's choice.
    engine_->setFlag("mute", suppressed || core_->state().isMuted);
    PlaybackTrace::shared().record(PlaybackTraceCategory::audioPreview, "audioContinuous.primarySuppressionChanged",
        [suppressed] { return PlaybackTraceEvent { .payload = { { "suppressed", suppressed } } }; });
}

} // namespace orvan
