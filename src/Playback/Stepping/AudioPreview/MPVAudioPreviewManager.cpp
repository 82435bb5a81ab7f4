/*
 * Keeps an audio-only mpv engine and a separate range output in step with one loaded file, and
 * lets at most one preview own the sound. Loading discards the old engine, builds a new one and
 * polls its events until the file is ready or unavailable; becoming ready starts a continuous
 * preview that was waiting. Losing the sound goes through revokeOwner, which silences the owner's
 * output and tells a continuous listener. The decoder is touched only by tasks posted to the
 * decode queue.
 */
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Engine/Client/MPVEngineOptions.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <cmath>

namespace orvan {

std::shared_ptr<MPVAudioPreviewManager> MPVAudioPreviewManager::create() { return create(Environment {}); }

// The constructor is private, out of reach of std::make_shared, hence the plain new. A shared_ptr
// must own the manager, since queued work finds it through weak_from_this.
std::shared_ptr<MPVAudioPreviewManager> MPVAudioPreviewManager::create(Environment environment)
{
    return std::shared_ptr<MPVAudioPreviewManager>(new MPVAudioPreviewManager(std::move(environment)));
}

// The client API and the clock are kept as references, so injected ones must outlive the manager.
MPVAudioPreviewManager::MPVAudioPreviewManager(Environment environment)
    : api_(environment.api ? *environment.api : LibMPVClientAPI::shared())
    , queue_(environment.queue ? std::move(environment.queue) : std::make_shared<SerialTaskQueue>(queueLabel))
    , decodeQueue_(environment.decodeQueue ? std::move(environment.decodeQueue)
                                           : std::make_shared<SerialTaskQueue>(decodeQueueLabel))
    , makeAudioOutput_(std::move(environment.makeAudioOutput))
    , clock_(environment.clock ? *environment.clock : SystemClock::shared())
    , engineOptions_(std::move(environment.engineOptions))
{
}

// The engine handle ends with the manager; queued work no longer finds it.
MPVAudioPreviewManager::~MPVAudioPreviewManager() = default;

void MPVAudioPreviewManager::load(
    std::filesystem::path url, double volume, bool muted, std::optional<std::int64_t> audioTrackID)
{
    onQueue([url = std::move(url), volume, muted, audioTrackID](MPVAudioPreviewManager& self) {
        self.performLoad(url, volume, muted, audioTrackID);
    });
}

void MPVAudioPreviewManager::unload()
{
    onQueue([](MPVAudioPreviewManager& self) { self.destroyMPV(); });
}

void MPVAudioPreviewManager::setVolume(double volume)
{
    onQueue([volume](MPVAudioPreviewManager& self) {
        // The range output takes the volume even when no engine exists, because range previews
        // play without one.
        self.rangeOutput().setVolume(volume);
        if (self.mpv_)
            self.set("volume", DecimalText::shortest(volume));
    });
}

void MPVAudioPreviewManager::setMuted(bool muted)
{
    onQueue([muted](MPVAudioPreviewManager& self) {
        self.rangeOutput().setMuted(muted);
        if (self.mpv_)
            self.set("mute", muted ? "yes" : "no");
    });
}

void MPVAudioPreviewManager::setAudioTrack(std::optional<std::int64_t> audioTrackID)
{
    onQueue([audioTrackID](MPVAudioPreviewManager& self) {
        // A range preview plays samples decoded from the previous track, so it is stopped. A
        // continuous preview keeps its ownership, as the engine switches tracks itself through
        // "aid" below.
        if (self.owner_ && std::holds_alternative<RangeOwner>(*self.owner_))
            self.revokeOwner(true);
        // The session id stays the same, so a file load being watched goes on.
        if (self.source_)
            self.source_->trackID = audioTrackID;
        // The decoder belongs to the decode queue, so clearing it is posted there and waits behind
        // a decode already running.
        self.decodeQueue_->async([weak = self.weak_from_this()] {
            if (auto manager = weak.lock())
                manager->decoder_.clear();
        });
        if (self.mpv_)
            self.set("aid", audioTrackID ? std::to_string(*audioTrackID) : "auto");
    });
}

void MPVAudioPreviewManager::shutdownAndWait()
{
    // Each wait ends by itself: the state queue never waits for the decode
    // queue, and a decode asks the state queue only whether it is current,
    // which it no longer is once the engine and its owner are gone.
    queue_->sync([this] { destroyMPV(); });
    // An empty task returns once the work queued ahead of it has run, including the decoder
    // clearing that destroyMPV just posted.
    decodeQueue_->sync([] {});
}

// Created on first use, so the device factory runs on the state queue and not in the constructor.
FrameStepAudioOutput& MPVAudioPreviewManager::rangeOutput()
{
    if (!rangeOutput_)
        rangeOutput_ = makeAudioOutput_ ? std::make_unique<FrameStepAudioOutput>(makeAudioOutput_())
                                        : std::make_unique<FrameStepAudioOutput>();
    return *rangeOutput_;
}

// Needs a live engine; callers check mpv_ first or have just created it.
void MPVAudioPreviewManager::set(const std::string& property, const std::string& value)
{
    const auto write = dialect_.propertyWrite(property, value);
    api_.setPropertyString(mpv_.get(), write.name, write.value);
}

int MPVAudioPreviewManager::command(std::vector<std::string> arguments)
{
    return api_.command(mpv_.get(), dialect_.command(std::move(arguments)));
}

void MPVAudioPreviewManager::notify(OwnershipChanged callback, bool holdsSound)
{
    if (callback)
        MainThread::post([callback = std::move(callback), holdsSound] { callback(holdsSound); });
}

// Loading and the engine's lifetime.

void MPVAudioPreviewManager::performLoad(
    const std::filesystem::path& url, double volume, bool muted, std::optional<std::int64_t> track)
{
    // Must come first: it resets the source and the load state that the next lines set, and takes
    // the sound from the preview of the previous file.
    destroyMPV();
    fileLoad_ = FileLoad::loading;
    // The fresh session id makes a poll still queued for the previous file stop at its first
    // check.
    source_ = FrameStepAudioSource { Uuid::random(), url, track };
    rangeOutput().setVolume(volume);
    rangeOutput().setMuted(muted);
    // On failure the source stays set, so only the engine's continuous sound is marked
    // unavailable.
    if (!makeMPVIfNeeded()) {
        fileLoad_ = FileLoad::unavailable;
        return;
    }
    set("pause", "yes");
    set("volume", DecimalText::shortest(volume));
    set("mute", muted ? "yes" : "no");
    // The "-1" fills loadfile's index argument, so that per-file options can follow it: track 2
    // adds "aid=2".
    std::vector<std::string> arguments { "loadfile", url.string(), "replace", "-1" };
    if (track)
        arguments.push_back("aid=" + std::to_string(*track));
    if (command(std::move(arguments)) < 0) {
        fileLoad_ = FileLoad::unavailable;
        return;
    }
    observeFileLoad(source_->session);
}

bool MPVAudioPreviewManager::makeMPVIfNeeded()
{
    if (mpv_)
        return true;
    // Held in a local handle until initialization succeeds, so a failure leaves mpv_ empty and a
    // later call can try again.
    MPVCoreHandle engine(api_, api_.create());
    if (!engine)
        return false;
    // With "keep-open" the engine pauses at the end of the file instead of closing it, which
    // matters because handleNativeEvent takes an end-file event to mean the file is gone.
    std::vector<std::pair<std::string, std::string>> options {
        { "vid", "no" },
        { "sub", "no" },
        { "audio-display", "no" },
        { "vo", "null" },
        { "keep-open", "yes" },
        { "idle", "yes" },
        { "pause", "yes" },
        { "input-default-bindings", "no" },
        { "audio-channels", "stereo" },
        { "audio-stream-silence", "yes" },
    };
    for (auto& option : MPVEngineDialect::startupOptions())
        options.push_back(std::move(option));
    for (auto& option : MPVEngineOptions::withoutScripts())
        options.push_back(std::move(option));
    // Applied last, so an injected option replaces an earlier one of the same name.
    for (const auto& option : engineOptions_)
        options.push_back(option);
    for (const auto& [name, value] : options)
        api_.setOptionString(engine.get(), name, value);
    if (api_.initialize(engine.get()) < 0)
        return false;
    // Read before mpv_ is set, so set() and command() have the right dialect from their first use.
    dialect_ = MPVEngineDialect::read(api_, engine.get());
    mpv_ = std::move(engine);
    updateNativeDiagnostics();
    return true;
}

void MPVAudioPreviewManager::observeFileLoad(const Uuid& session)
{
    // Ends the polling when the file was unloaded, replaced or already decided.
    if (!source_ || source_->session != session || fileLoad_ != FileLoad::loading)
        return;
    // Draining the events may change fileLoad_, hence the second check before another poll is
    // queued.
    updateNativeDiagnostics();
    if (fileLoad_ != FileLoad::loading)
        return;
    // No limit of its own: the watch ends with the file loaded, failed or replaced.
    queue_->asyncAfter(AppPolicy::Playback::AudioContinuousPreview::loadPollInterval(),
        [weak = weak_from_this(), session] {
            if (auto self = weak.lock())
                self->observeFileLoad(session);
        });
}

void MPVAudioPreviewManager::destroyMPV()
{
    // Revoked while the engine still exists, so a continuous preview can be paused and its filter
    // cleared.
    revokeOwner(true);
    fileLoad_ = FileLoad::unavailable;
    source_.reset();
    decodeQueue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->decoder_.clear();
    });
    mpv_.reset();
    dialect_ = {};
    // A new engine sends no log messages until asked, so this makes the next
    // updateNativeDiagnostics request them again if tracing is on.
    nativeLogLevel_ = "no";
}

// Ownership of the sound.

void MPVAudioPreviewManager::revokeOwner(bool notifyContinuous)
{
    if (!owner_)
        return;
    // The owner is copied and cleared before anything is stopped, so the steps below already run
    // with no owner set.
    const Owner owner = *owner_;
    owner_.reset();
    if (std::holds_alternative<RangeOwner>(owner)) {
        rangeOutput().stop();
        return;
    }
    // A starting owner is still waiting for the file and has nothing to pause, but its listener is
    // told just the same.
    if (std::holds_alternative<ContinuousOwner>(owner))
        pauseAndClearFilter();
    auto callback = std::move(continuousOwnershipChanged_);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    continuousOwnershipChanged_ = nullptr;
    if (notifyContinuous)
        notify(std::move(callback), false);
}

void MPVAudioPreviewManager::pauseAndClearFilter()
{
    if (!mpv_)
        return;
    set("pause", "yes");
    set("af", "");
}

// Engine events and diagnostics.

void MPVAudioPreviewManager::updateNativeDiagnostics()
{
    if (!mpv_)
        return;
    const std::string level = PlaybackTrace::shared().isEnabled() ? "warn" : "no";
    if (level != nativeLogLevel_) {
        api_.requestLogMessages(mpv_.get(), level);
        nativeLogLevel_ = level;
    }
    // The limit keeps a flood of events from holding the state queue; what remains is taken by the
    // next call. The zero timeout makes waitEvent return at once.
    for (int taken = 0; taken < 256 && mpv_; ++taken) {
        const mpv_event* event = api_.waitEvent(mpv_.get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        // Both calls use the event before the next waitEvent, which invalidates it.
        recordNativeEvent(*event);
        handleNativeEvent(*event);
    }
}

void MPVAudioPreviewManager::handleNativeEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_SHUTDOWN:
    case MPV_EVENT_END_FILE:
    // An overflow means events were dropped, possibly the one for the loaded file, so the load
    // state can no longer be relied on.
    case MPV_EVENT_QUEUE_OVERFLOW:
        fileBecameUnavailable();
        break;
    case MPV_EVENT_FILE_LOADED:
        // A loaded event that comes after the file was given up does not revive it.
        if (fileLoad_ == FileLoad::loading) {
            fileLoad_ = FileLoad::ready;
            startReadyContinuousPreview();
        }
        break;
    default:
        break;
    }
}

void MPVAudioPreviewManager::fileBecameUnavailable()
{
    fileLoad_ = FileLoad::unavailable;
    // A range preview does not need the engine.
    if (owner_ && !std::holds_alternative<RangeOwner>(*owner_))
        revokeOwner(true);
}

void MPVAudioPreviewManager::recordNativeEvent(const mpv_event& event) const
{
    auto& trace = PlaybackTrace::shared();
    if (!trace.isEnabled())
        return;
    if (event.event_id == MPV_EVENT_LOG_MESSAGE && event.data) {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        // Passed along so that the media's name is masked in the engine's text.
        const std::optional<std::filesystem::path> url = source_ ? std::optional(source_->url) : std::nullopt;
        trace.record(PlaybackTraceCategory::audioPreview, "audioContinuous.nativeLog",
            PlaybackTraceEvent { .payload = {
                                     { "prefix", message->prefix ? message->prefix : "mpv" },
                                     { "level", message->level ? message->level : "unknown" },
                                     { "text", diagnosticMessage(message->text ? message->text : "", url) },
                                 } });
        return;
    }
    const char* name = mpv_event_name(event.event_id);
    trace.record(PlaybackTraceCategory::audioPreview, "audioContinuous.nativeEvent",
        PlaybackTraceEvent { .payload = {
                                 { "event", name ? name : "unknown" },
                                 { "error", static_cast<std::int64_t>(event.error) },
                             } });
}

std::string MPVAudioPreviewManager::diagnosticMessage(
    std::string text, const std::optional<std::filesystem::path>& sourceURL)
{
    if (!sourceURL)
        return text;
    const auto replaceAll = [&text](const std::string& needle) {
        if (needle.empty())
            return;
        // The search resumes after the 7 characters of "<media>"; otherwise a file named "media"
        // would be found inside its own replacement without end.
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 7))
            text.replace(at, needle.size(), "<media>");
    };
    const std::string path = sourceURL->string();
    replaceAll("file://" + path); // the URL's absolute string
    replaceAll(path);
    replaceAll(sourceURL->filename().string());
    return text;
}

} // namespace orvan
