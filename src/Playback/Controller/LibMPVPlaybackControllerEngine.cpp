#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Diagnostics/Trace/PlaybackTrace.hpp"
#include "Platform/Log.hpp"
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Playback/Engine/MPVCommandWorker.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/MPVEngineOptions.hpp"
#include "Playback/Engine/MPVHardwareDecoding.hpp"
#include "Playback/Engine/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Playback/Movement/AppDrivenMovement.hpp"
#include "Playback/Movement/EngineDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/MPVOpenGLRenderContext.hpp"
#include "Rendering/MPVRenderView.hpp"
#include "Shared/DecimalText.hpp"

#include <mpv/client.h>

#include <algorithm>

// The engine's life: its start-up options, its initialisation with every
// command worker attached, the OpenGL render context with its two
// callbacks, and the orderly shutdown.
namespace orvan {

LibMPVPlaybackController::EngineOptions LibMPVPlaybackController::startupOptions()
{
    EngineOptions options {
        { "vo", "libmpv" },
        { "icc-profile-auto", "no" },
        { "tone-mapping", "reinhard" },
        { "tone-mapping-param", DecimalText::shortest(0.36) },
    };
    // Hardware decoding where the machine has a device for it.
    for (auto& option : MPVHardwareDecoding::startupOptions()) {
        options.push_back(std::move(option));
    }
    for (auto option : EngineOptions {
             { "keep-open", "yes" },
             { "idle", "yes" },
             { "osc", "no" },
             { "input-default-bindings", "no" },
             { "audio-display", "no" },
             { "ao", MPVEngineOptions::soundOutputs },
             { "audio-channels", "stereo" },
             { "audio-stream-silence", "yes" },
             { "audio-backward-batch", "1" },
             { "cache", "yes" },
             { "demuxer-max-bytes", "128MiB" },
             { "demuxer-max-back-bytes", "64MiB" },
             { "hr-seek", "yes" },
             { "hr-seek-framedrop", "yes" },
             { "sub-visibility", "no" },
             { "video-sync", "display-resample" },
             // Frames are rendered as soon as they are decoded: the frame
             // pipeline paces what reaches the screen.
             { "video-timing-offset", "0" },
         }) {
        options.push_back(std::move(option));
    }
    for (auto& option : MPVEngineDialect::startupOptions()) {
        options.push_back(std::move(option));
    }
    return options;
}

void LibMPVPlaybackController::setOption(const std::string& name, const std::string& value)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "command.option",
        [&] { return PlaybackTraceEvent { .payload = { { "option", name }, { "value", value } } }; });
    if (!mpv_) {
        return;
    }
    // A refused option is reported and start-up goes on without it.
    if (const int result = api_.setOptionString(mpv_, name, value); result < 0) {
        Log::write("engine option " + name + "=" + value + " rejected: " + mpv_error_string(result));
    }
}

void LibMPVPlaybackController::initializeEngine()
{
    mpv_ = api_.create();
    if (!mpv_) {
        return;
    }
    for (const auto& [name, value] : MPVEngineOptions::overridden(startupOptions(), engineOptionOverrides_)) {
        setOption(name, value);
    }
    if (api_.initialize(mpv_) < 0) {
        api_.terminateDestroy(mpv_);
        mpv_ = nullptr;
        return;
    }
    dialect_ = MPVEngineDialect::read(api_, mpv_);
    // What the engine says while it probes decoders and sound outputs is for
    // the debug log; without it nothing is asked for.
    if (Log::debugEnabled()) {
        api_.requestLogMessages(mpv_, "v");
    }

    commandWorker().attach(mpv_, dialect_);
    appFrameCommands()->attach(mpv_, dialect_);
    movementCommands()->attach(mpv_, dialect_);
    positionCommands()->attach(mpv_, dialect_);
    neighbouringFrameProvider().attach(mpv_, dialect_);
    engineDrivenMovement().restorer().commands().attach(mpv_, dialect_);

    if (!createRenderContext()) {
        // Without a render context the engine stays silent: no events are
        // consumed and every load is refused.
        return;
    }
    renderView_.performRenderAPI([this] {
        MPVOpenGLRenderContext::setUpdateCallback(renderContext_, &MPVRenderUpdateBridge::mpvRenderUpdate,
            renderUpdateBridge_.get());
    });
    renderUpdateCallbackInstalled_ = true;
    eventWakeupBridge_->attach(mpv_, [weak = weak_from_this()](const std::vector<MPVEventSnapshot>& events) {
        if (const auto self = weak.lock()) {
            self->consumeEvents(events);
        }
    });
    api_.setWakeupCallback(mpv_, &MPVEventWakeupBridge::mpvWakeup, eventWakeupBridge_.get());
    eventWakeupCallbackInstalled_ = true;
}

bool LibMPVPlaybackController::createRenderContext()
{
    const auto limit = MPVOpenGLRenderContext::scrubCacheByteLimit(MPVScrubCache::isEnabled(),
        MPVScrubCache::usesExtendedBudget());
    const auto creation
        = renderView_.performRenderAPI([this, limit] { return MPVOpenGLRenderContext::create(mpv_, limit); });
    if (creation && std::holds_alternative<mpv_render_context*>(*creation)) {
        renderContext_ = std::get<mpv_render_context*>(*creation);
    }
    return renderContext_ != nullptr;
}

void LibMPVPlaybackController::shutdown()
{
    if (playbackObservations_) {
        playbackObservations_->cancel();
    }
    recordDecoderRecoveryCancellationIfNeeded("shutdown");
    // The views outlive this controller and may already serve another.
    releaseRenderViewCallbacks();
    mediaLoad_ = MPVMediaLoadCoordinator();
    stablePauseTransition_->cancelAnchorWaiters();
    stablePauseTransition_->cancel();
    refreshTimer_.cancel();
    volumeUpdates_.cancel();
    cancelHardwareDecodingRestoration();
    if (mediaSession_) {
        mediaSession_->previewGenerations().advance();
    }
    if (appDrivenMovement_) {
        appDrivenMovement_->cancelPreviews();
        appDrivenMovement_->cancel();
    }
    if (positionOperations_) {
        positionOperations_->reset();
    }
    if (engineDrivenMovement_) {
        engineDrivenMovement_->resetStartup();
    }
    decoderExecution_->invalidate();
    if (!mpv_) {
        return;
    }

    renderUpdateBridge_->setOnRenderDemand({});
    if (renderContext_ && renderUpdateCallbackInstalled_) {
        renderView_.performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(renderContext_, nullptr, nullptr); });
    }
    if (eventWakeupCallbackInstalled_) {
        api_.setWakeupCallback(mpv_, nullptr, nullptr);
    }
    neighbouringFrameProvider().cancel();

    // Every wait from here on shares one limit. An engine held up past it
    // (its core stuck opening a sound output, say) is left as it is: its
    // render context can only be freed through that core, and the engine
    // only destroyed once nothing else uses it.
    const double deadline = scheduler_.now() + engineWaitLimit_;
    const auto remaining = [&] { return std::max(0.0, deadline - scheduler_.now()); };
    // Any read answers only once the engine's core is free to.
    const auto coreAnswers = [&] {
        return readEngineNow<bool>(
            [](MPVClientAPI& api, mpv_handle* handle) {
                bool idle = false;
                api.getPropertyFlag(handle, "idle-active", &idle);
                return std::optional(idle);
            },
            remaining())
            .has_value();
    };
    bool released = !engineWaits_.isHeldUp() && detachEngineWorkersWithin(remaining()) && coreAnswers();
    // Only this controller's context is taken from the views: a view that
    // already shows another controller's keeps it.
    if (renderContext_) {
        renderView_.deactivate(renderContext_);
        if (projectionRenderView_) {
            projectionRenderView_->deactivate(renderContext_);
        }
    }
    if (released) {
        if (renderContext_) {
            renderView_.performRenderAPI([this] { MPVOpenGLRenderContext::free(renderContext_); });
        }
        released = destroyEngineWithin(remaining());
    } else {
        // Stopped, should its core ever come back.
        api_.commandAsync(mpv_, 0, { "stop" });
    }
    if (!released) {
        reportHeldUpEngine("its shutdown");
    }
    renderContext_ = nullptr;
    mpv_ = nullptr;
    renderUpdateCallbackInstalled_ = false;
    eventWakeupCallbackInstalled_ = false;
}

// The workers let go of the engine once the work queued before has run, and
// the audio previews end their own engine. Waited for on a thread of its
// own, which keeps what it waits on alive should the limit pass first.
bool LibMPVPlaybackController::detachEngineWorkersWithin(double limit)
{
    const auto work = [neighbours = neighbouringFrameProvider_, previews = audioPreviewManager_,
                          restorer = engineDrivenMovement().restorer().sharedCommands(),
                          appFrames = appFrameCommands(), movement = movementCommands(),
                          position = positionCommands(), commands = commandWorker_, events = eventWakeupBridge_] {
        neighbours->detachAndWait();
        previews->shutdownAndWait();
        restorer->detachAndWait();
        appFrames->detachAndWait();
        movement->detachAndWait();
        position->detachAndWait();
        commands->detachAndWait();
        events->detachAndWait();
    };
    return engineWaits_.run(limit, work);
}

// The bridges the engine's callbacks were given are held until it is gone.
bool LibMPVPlaybackController::destroyEngineWithin(double limit)
{
    return engineWaits_.run(limit,
        [&api = api_, handle = mpv_, renderUpdates = renderUpdateBridge_, events = eventWakeupBridge_] {
            api.terminateDestroy(handle);
        });
}

std::optional<std::string> LibMPVPlaybackController::readEngineString(std::string_view property) const
{
    return readEngineNow<std::string>([name = std::string(property)](MPVClientAPI& api, mpv_handle* handle) {
        return api.getPropertyString(handle, name);
    });
}

void LibMPVPlaybackController::reportHeldUpEngine(std::string_view waitingFor) const
{
    if (reportedHeldUpEngine_) {
        return;
    }
    reportedHeldUpEngine_ = true;
    Log::write("the engine did not answer " + std::string(waitingFor) + " within " + DecimalText::shortest(engineWaitLimit_)
        + " s; it is left to itself from now on");
}

} // namespace orvan
