#pragma once

#include "Platform/Threads/Queues/BoundedWork.hpp"
#include "Playback/Controller/Engine/MPVRenderUpdateBridge.hpp"
#include "Playback/Engine/Client/Events/MPVEventBridge.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVPlaybackProperty.hpp"
#include "Playback/Model/Identities/LatestAsyncValueQueue.hpp"

#include <cstdint>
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

class Clock;
class MainViewPresentation;
class MPVCommandWorker;
class MPVDecoderExecutionDomain;
class MPVRenderView;

// One engine instance of a playback, from its start-up to its destruction:
// the handle, the OpenGL render context made on the main view with its two
// callbacks, the dialect the engine speaks, its main command queue, and every
// write the playback makes on it (yes/no flags, text properties, rates, the
// volume queue, writes straight to the main handle). The engine's reads on
// the main thread and the waits of shutdown are each bounded by the wait
// limit: a held-up engine cannot hold the program.
//
// Main thread only, but for the callbacks' bridges.
class MPVEngineSession final {
public:
    using EngineOptions = std::vector<std::pair<std::string, std::string>>;

    // What the session is made with.
    struct Surroundings {
        MPVClientAPI& api;
        // Set after the start-up options, replacing those of the same name.
        EngineOptions optionOverrides;
        // The longest the main thread waits on the engine at once, in
        // seconds: for a read it needs now, and for all the waits of shutdown
        // together.
        double waitLimit = 2;
        MPVRenderView& mainView;
        MPVRenderView* projectionView = nullptr;
        // The main view's presentation: a settled pause there follows the
        // redraw of a change drawn over its picture.
        std::shared_ptr<MainViewPresentation> presentation;
        std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution;
        MPVPlaybackPropertyReader readPlaybackProperty;
        // Must outlive the session.
        const Clock& clock;
        // Drops the engine readings in flight: one taken before a write must
        // not undo it.
        std::function<void()> dropReadings;
    };

    // The engine's start-up options, in the order they are set.
    static EngineOptions startupOptions();
    // The engine's volume for a volume as the user sees it (0 to 100).
    static double engineVolume(double displayedVolume);

    explicit MPVEngineSession(Surroundings surroundings);
    MPVEngineSession(const MPVEngineSession&) = delete;
    MPVEngineSession& operator=(const MPVEngineSession&) = delete;

    // The engine, while it runs.
    mpv_handle* handle() const { return mpv_; }
    mpv_render_context* renderContext() const { return renderContext_; }
    const MPVEngineDialect& dialect() const { return dialect_; }
    MPVClientAPI& api() const { return api_; }
    // The engine's main queue, made on first use.
    MPVCommandWorker& commands();
    const std::shared_ptr<MPVCommandWorker>& sharedCommands();
    MPVRenderUpdateBridge& renderUpdates() const { return *renderUpdateBridge_; }
    MPVEventWakeupBridge& eventWakeups() const { return *eventWakeupBridge_; }

    // Ids of asynchronous engine requests: 1, 2, 3 … shared by every user.
    std::uint64_t takeAsyncRequestID() { return nextAsyncRequestID_++; }

    // Start-up: the engine made with its options and initialised, the
    // workers given by the owner attached to it, then the render context and
    // the two callbacks. Without an engine nothing else happens; without a
    // render context the engine stays silent: no events are consumed and
    // every load is refused.
    void initialize(const std::function<void(mpv_handle*, const MPVEngineDialect&)>& attachWorkers,
        MPVEventWakeupBridge::EventHandler events);
    // A fake engine's handle, as start-up would have left it on the main
    // queue. The owner's other workers stay detached.
    void attachScripted(mpv_handle* handle);

    // Shutdown, in two steps the owner separates with its own. First the
    // engine's callbacks are taken away; then the workers given are detached,
    // the render context is taken from the views and freed, and the engine
    // destroyed, all within the one wait limit. An engine held up past it is
    // left as it is and reported once.
    void releaseCallbacks();
    void endWithin(std::function<void()> detachOwnerWorkers);

    // Engine writes. Nothing is written without an engine.
    // A yes/no property.
    void setFlag(const std::string& name, bool value);
    // A transport write of a text value, and of a rate.
    void writeProperty(const std::string& name, const std::string& value);
    void writeRate(const std::string& name, double rate);
    // A traced write on the main handle, with an engine handle only.
    void writeAsync(const std::string& name, const std::string& value);

    // The volume queue: one write in flight at a time.
    struct VolumeUpdate {
        double displayedValue = 0;
        double mpvValue = 0;
        bool operator==(const VolumeUpdate&) const = default;
    };
    void submitVolume(const VolumeUpdate& update) { volumeUpdates_.submit(update); }
    void sendNextVolumeUpdate();
    void volumeReplyReceived(std::uint64_t requestID);
    std::optional<VolumeUpdate> latestVolume() const { return volumeUpdates_.latestValue(); }
    void cancelVolumeUpdates() { volumeUpdates_.cancel(); }

    // The engine's reads on the main thread, each bounded by the wait limit.
    // None when there is no engine, it is held up, or it did not answer in time.
    template <class Value>
    std::optional<Value> readNow(std::function<std::optional<Value>(MPVClientAPI&, mpv_handle*)> read,
        std::optional<double> limit = std::nullopt) const
    {
        if (!mpv_ || engineWaits_.isHeldUp()) {
            return std::nullopt;
        }
        auto result = std::make_shared<std::optional<Value>>();
        const bool answered = engineWaits_.run(limit.value_or(engineWaitLimit_),
            [result, read = std::move(read), &api = api_, handle = mpv_] { *result = read(api, handle); });
        if (!answered) {
            reportHeldUpEngine("a read");
            return std::nullopt;
        }
        return *result;
    }
    std::optional<std::string> readString(std::string_view property) const;
    // How the engine decodes now: its hardware decoding setting.
    std::optional<std::string> decoderConfiguration() const;

private:
    void setOption(const std::string& name, const std::string& value);
    bool createRenderContext();
    // A settled pause's picture shows a change of what is drawn over it;
    // answers an engine command to send after the write, if it needs one.
    std::optional<std::vector<std::string>> showPictureChangeWhilePaused(std::string_view name);
    void reportHeldUpEngine(std::string_view waitingFor) const;
    // Shutdown's waits for the engine and its queues, within the wait limit.
    bool detachEngineWorkersWithin(double limit, std::function<void()> detachOwnerWorkers);
    bool destroyEngineWithin(double limit);

    MPVClientAPI& api_;
    EngineOptions engineOptionOverrides_;
    double engineWaitLimit_ = 2;
    MPVRenderView& renderView_;
    MPVRenderView* projectionRenderView_;
    std::shared_ptr<MainViewPresentation> mainPresentation_;
    std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution_;
    MPVPlaybackPropertyReader readPlaybackProperty_;
    const Clock& clock_;
    std::function<void()> dropReadings_;

    std::shared_ptr<MPVRenderUpdateBridge> renderUpdateBridge_;
    std::shared_ptr<MPVEventWakeupBridge> eventWakeupBridge_;
    std::shared_ptr<MPVCommandWorker> commandWorker_;
    mutable BoundedWork engineWaits_;
    mutable bool reportedHeldUpEngine_ = false;
    mpv_handle* mpv_ = nullptr;
    mpv_render_context* renderContext_ = nullptr;
    MPVEngineDialect dialect_ {};
    bool renderUpdateCallbackInstalled_ = false;
    bool eventWakeupCallbackInstalled_ = false;
    std::uint64_t nextAsyncRequestID_ = 1;
    LatestAsyncValueQueue<VolumeUpdate> volumeUpdates_;
};

} // namespace orvan
