#include "Playback/Controller/Engine/MPVEngineSession.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Log.hpp"
#include "Platform/Threads/Clock.hpp"
#include "Playback/Engine/Client/MPVEngineOptions.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Decoder/MPVHardwareDecoding.hpp"
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Playback/MainView/MainViewPresentation.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/ScrubCache/DecodedFrameScrubCacheAPI.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Shared/DecimalText.hpp"

#include <mpv/client.h>

#include <algorithm>

// The engine's life: its start-up options, its initialisation with every
// command worker attached, the OpenGL render context with its two
// callbacks, the engine writes, and the orderly shutdown.
namespace orvan {

MPVEngineSession::EngineOptions MPVEngineSession::startupOptions()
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
    for (auto& option : MPVEngineOptions::withoutScripts()) {
        if (std::ranges::none_of(options, [&](const auto& set) { return set.first == option.first; }))
            options.push_back(std::move(option));
    }
    return options;
}

double MPVEngineSession::engineVolume(double displayedVolume)
{
    return VolumeScale::mpvVolume(displayedVolume);
}

MPVEngineSession::MPVEngineSession(Surroundings surroundings)
    : api_(surroundings.api)
    , engineOptionOverrides_(std::move(surroundings.optionOverrides))
    , engineWaitLimit_(surroundings.waitLimit)
    , renderView_(surroundings.mainView)
    , projectionRenderView_(surroundings.projectionView)
    , mainPresentation_(std::move(surroundings.presentation))
    , decoderExecution_(std::move(surroundings.decoderExecution))
    , readPlaybackProperty_(std::move(surroundings.readPlaybackProperty))
    , clock_(surroundings.clock)
    , dropReadings_(std::move(surroundings.dropReadings))
    , renderUpdateBridge_(MPVRenderUpdateBridge::create())
    , eventWakeupBridge_(std::make_shared<MPVEventWakeupBridge>(api_))
{
}

MPVCommandWorker& MPVEngineSession::commands()
{
    return *sharedCommands();
}

const std::shared_ptr<MPVCommandWorker>& MPVEngineSession::sharedCommands()
{
    if (!commandWorker_) {
        commandWorker_ = MPVCommandWorker::create(decoderExecution_,
            { .api = &api_, .readPlaybackProperty = readPlaybackProperty_, .clock = &clock_ });
    }
    return commandWorker_;
}

// MARK: - Start-up

void MPVEngineSession::setOption(const std::string& name, const std::string& value)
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

void MPVEngineSession::initialize(const std::function<void(mpv_handle*, const MPVEngineDialect&)>& attachWorkers,
    MPVEventWakeupBridge::EventHandler events)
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

    commands().attach(mpv_, dialect_);
    attachWorkers(mpv_, dialect_);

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
    eventWakeupBridge_->attach(mpv_, std::move(events));
    api_.setWakeupCallback(mpv_, &MPVEventWakeupBridge::mpvWakeup, eventWakeupBridge_.get());
    eventWakeupCallbackInstalled_ = true;
}

bool MPVEngineSession::createRenderContext()
{
    // The program's own cache is not the engine's to size.
    const auto limit = MPVOpenGLRenderContext::scrubCacheByteLimit(
        MPVScrubCache::isEnabled() && !MPVScrubCache::usesDecodedFrameCache(),
        MPVScrubCache::usesExtendedBudget());
    const auto creation
        = renderView_.performRenderAPI([this, limit] { return MPVOpenGLRenderContext::create(mpv_, limit); });
    if (creation && std::holds_alternative<mpv_render_context*>(*creation)) {
        renderContext_ = std::get<mpv_render_context*>(*creation);
    }
    return renderContext_ != nullptr;
}

void MPVEngineSession::attachScripted(mpv_handle* handle)
{
    mpv_ = handle;
    commands().attach(handle);
}

// MARK: - Shutdown

void MPVEngineSession::releaseCallbacks()
{
    renderUpdateBridge_->setOnRenderDemand({});
    if (renderContext_ && renderUpdateCallbackInstalled_) {
        renderView_.performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(renderContext_, nullptr, nullptr); });
    }
    if (eventWakeupCallbackInstalled_) {
        api_.setWakeupCallback(mpv_, nullptr, nullptr);
    }
}

void MPVEngineSession::endWithin(std::function<void()> detachOwnerWorkers)
{
    // Every wait from here on shares one limit. An engine held up past it
    // (its core stuck opening a sound output, say) is left as it is: its
    // render context can only be freed through that core, and the engine
    // only destroyed once nothing else uses it.
    const double deadline = clock_.now() + engineWaitLimit_;
    const auto remaining = [&] { return std::max(0.0, deadline - clock_.now()); };
    // Any read answers only once the engine's core is free to.
    const auto coreAnswers = [&] {
        return readNow<bool>(
            [](MPVClientAPI& api, mpv_handle* handle) {
                bool idle = false;
                api.getPropertyFlag(handle, "idle-active", &idle);
                return std::optional(idle);
            },
            remaining())
            .has_value();
    };
    bool released = !engineWaits_.isHeldUp() && detachEngineWorkersWithin(remaining(), std::move(detachOwnerWorkers))
        && coreAnswers();
    // Only this engine's context is taken from the views: a view that
    // already shows another playback's keeps it.
    if (renderContext_) {
        renderView_.deactivate(renderContext_);
        if (projectionRenderView_) {
            projectionRenderView_->deactivate(renderContext_);
        }
    }
    if (released) {
        if (renderContext_) {
            const std::weak_ptr<MPVFramePipeline> pipeline
                = renderView_.framePipeline() ? renderView_.framePipeline()->weak_from_this() : std::weak_ptr<MPVFramePipeline>();
            renderView_.performRenderAPI([this, pipeline] {
                MPVOpenGLRenderContext::free(renderContext_);
                if (const auto held = pipeline.lock())
                    held->forgetRenderContext(renderContext_);
            });
        }
        released = destroyEngineWithin(remaining());
    } else {
        // Stopped, should its core ever come back.
        api_.commandAsync(mpv_, 0, { "stop" });
    }
    if (!released) {
        reportHeldUpEngine("its shutdown");
    }
    if (renderContext_ && MPVScrubCache::usesDecodedFrameCache())
        DecodedFrameScrubCacheAPI::shared().setSource(renderContext_, std::nullopt);
    renderContext_ = nullptr;
    mpv_ = nullptr;
    renderUpdateCallbackInstalled_ = false;
    eventWakeupCallbackInstalled_ = false;
}

// The workers let go of the engine once the work queued before has run, and
// the audio previews end their own engine. Waited for on a thread of its
// own, which keeps what it waits on alive should the limit pass first.
bool MPVEngineSession::detachEngineWorkersWithin(double limit, std::function<void()> detachOwnerWorkers)
{
    const auto work = [others = std::move(detachOwnerWorkers), commands = commandWorker_, events = eventWakeupBridge_] {
        others();
        commands->detachAndWait();
        events->detachAndWait();
    };
    return engineWaits_.run(limit, work);
}

// The bridges the engine's callbacks were given are held until it is gone.
bool MPVEngineSession::destroyEngineWithin(double limit)
{
    return engineWaits_.run(limit,
        [&api = api_, handle = mpv_, renderUpdates = renderUpdateBridge_, events = eventWakeupBridge_] {
            api.terminateDestroy(handle);
        });
}

// MARK: - Reads

std::optional<std::string> MPVEngineSession::readString(std::string_view property) const
{
    return readNow<std::string>([name = std::string(property)](MPVClientAPI& api, mpv_handle* handle) {
        return api.getPropertyString(handle, name);
    });
}

std::optional<std::string> MPVEngineSession::decoderConfiguration() const
{
    return readString(dialect_.propertyName("hwdec"));
}

void MPVEngineSession::reportHeldUpEngine(std::string_view waitingFor) const
{
    if (reportedHeldUpEngine_) {
        return;
    }
    reportedHeldUpEngine_ = true;
    Log::write("the engine did not answer " + std::string(waitingFor) + " within " + DecimalText::shortest(engineWaitLimit_)
        + " s; it is left to itself from now on");
}

// MARK: - Writes

void MPVEngineSession::setFlag(const std::string& name, bool value)
{
    const std::string text = value ? "yes" : "no";
    dropReadings_();
    if (!mpv_) {
        return;
    }
    if (name != "mute") {
        showPictureChangeWhilePaused(name);
        commands().setProperty(name, text);
        return;
    }
    // The sound is switched at once from the main thread.
    writeAsync(name, text);
}

void MPVEngineSession::writeProperty(const std::string& name, const std::string& value)
{
    if (!mpv_) {
        return;
    }
    // A reading taken before the write must not undo it.
    dropReadings_();
    auto refresh = showPictureChangeWhilePaused(name);
    commands().setProperty(name, value);
    if (refresh) {
        auto command = std::move(refresh->front());
        refresh->erase(refresh->begin());
        commands().command(std::move(command), std::move(*refresh));
    }
}

void MPVEngineSession::writeRate(const std::string& name, double rate)
{
    writeProperty(name, DecimalText::shortest(rate));
}

// Straight to the main handle, without waiting behind the decoder queue; a
// write the engine refuses outright goes again through the worker, whose
// result nobody waits for.
void MPVEngineSession::writeAsync(const std::string& name, const std::string& value)
{
    showPictureChangeWhilePaused(name);
    const auto requestID = takeAsyncRequestID();
    const auto write = dialect_.propertyWrite(name, value);
    const int result = api_.setPropertyStringAsync(mpv_, requestID, write.name, write.value);
    PlaybackTrace::shared().record(PlaybackTraceCategory::command, "command.property", [&] {
        return PlaybackTraceEvent {
            .requestID = requestID,
            .payload = { { "property", name }, { "value", value }, { "queue", "primary-async" },
                { "immediateResult", std::int64_t(result) } },
        };
    });
    if (result < 0) {
        commands().setProperty(name, value);
    }
}

// A settled pause holds its frame on screen, so the engine's redraw of it
// with a subtitle chosen, shown, hidden or lifted would stay unseen. The
// hold follows the redraw instead: the same frame, the same position, and
// the pause stays settled. Answers the command, if any, that makes the
// engine draw the change, to be sent after the write.
std::optional<std::vector<std::string>> MPVEngineSession::showPictureChangeWhilePaused(std::string_view name)
{
    if (!MPVEngineDialect::redrawsPictureInPlace(name)) {
        return std::nullopt;
    }
    const auto owner = mainPresentation_->presentationHoldOwner();
    if (!owner || !owner->is<FramePresentationHoldOwner::SettledPause>()
        || !mainPresentation_->followHeldPictureRedraws(*owner)) {
        return std::nullopt;
    }
    return dialect_.pausedPictureRefresh(name);
}

// One volume write in flight at a time; values that arrive meanwhile replace
// one another, and only the newest goes out once the engine has answered.
void MPVEngineSession::sendNextVolumeUpdate()
{
    if (!mpv_) {
        return;
    }
    const auto requestID = takeAsyncRequestID();
    const auto update = volumeUpdates_.beginNext(requestID);
    if (!update) {
        return;
    }
    const std::string text = DecimalText::shortest(update->mpvValue);
    if (api_.setPropertyStringAsync(mpv_, requestID, "volume", text) >= 0) {
        return;
    }
    volumeUpdates_.complete(requestID);
    writeProperty("volume", text);
}

void MPVEngineSession::volumeReplyReceived(std::uint64_t requestID)
{
    if (volumeUpdates_.complete(requestID)) {
        sendNextVolumeUpdate();
    }
}

} // namespace orvan
