#pragma once

#include "Platform/Sound/AudioOutput.hpp"
#include "Platform/Threads/Clock.hpp"
#include "Platform/Threads/Queues/TaskQueue.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVNode.hpp"
#include "Playback/Stepping/StepAudio/FrameStepAudioDecoder.hpp"
#include "Playback/Stepping/StepAudio/FrameStepAudioOutput.hpp"
#include "Playback/Stepping/StepAudio/FrameStepAudioSource.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvan {

// All preview sound of one playback, one preview at a time: range previews
// (the audio of a frame step, decoded with FFmpeg and played through the
// audio output) and the continuous preview (app-driven movement's sound,
// played by a second, audio-only engine instance on the loaded file).
//
// Every operation may be called from any thread and returns at once; the
// work runs on the state queue, which owns all state and every call of the
// audio-only engine. Decodes run on the decode queue, which may wait on the
// state queue (to ask whether a decode is still wanted), never the reverse.
class MPVAudioPreviewManager final : public std::enable_shared_from_this<MPVAudioPreviewManager> {
public:
    static constexpr const char* queueLabel = "net.vantrelske.Orvan.audio-preview";
    static constexpr const char* decodeQueueLabel = "net.vantrelske.Orvan.frame-audio-decode";

    struct Environment {
        MPVClientAPI* api = nullptr; // the real libmpv when none
        std::shared_ptr<TaskQueue> queue; // a queue of its own when none
        std::shared_ptr<TaskQueue> decodeQueue; // a queue of its own when none
        // The range output's sound device; the system's when none.
        std::function<std::unique_ptr<AudioOutput>()> makeAudioOutput;
        const Clock* clock = nullptr; // the system's uptime when none
        // Engine options after the preview's own, such as a null audio output.
        std::vector<std::pair<std::string, std::string>> engineOptions;
    };

    // Told on the main thread whether the continuous preview holds the sound.
    using OwnershipChanged = std::function<void(bool)>;

    struct RangeOwner {
        std::uint64_t generation = 0;
        bool operator==(const RangeOwner&) const = default;
    };
    // Waits for the engine's file.
    struct StartingContinuousOwner {
        std::uint64_t generation = 0;
        double rate = 0;
        double position = 0;
        bool operator==(const StartingContinuousOwner&) const = default;
    };
    struct ContinuousOwner {
        std::uint64_t generation = 0;
        bool operator==(const ContinuousOwner&) const = default;
    };
    using Owner = std::variant<RangeOwner, StartingContinuousOwner, ContinuousOwner>;

    enum class FileLoad { loading,
        ready,
        unavailable };

    static std::shared_ptr<MPVAudioPreviewManager> create();
    static std::shared_ptr<MPVAudioPreviewManager> create(Environment environment);
    ~MPVAudioPreviewManager();
    MPVAudioPreviewManager(const MPVAudioPreviewManager&) = delete;
    MPVAudioPreviewManager& operator=(const MPVAudioPreviewManager&) = delete;

    // Replaces the audio-only engine and starts loading the file. The volume
    // is the engine volume on its 0 to 100 scale; a track id of none means
    // the file's default audio.
    void load(std::filesystem::path url, double volume, bool muted, std::optional<std::int64_t> audioTrackID);
    void unload();
    void setVolume(double volume);
    void setMuted(bool muted);
    void setAudioTrack(std::optional<std::int64_t> audioTrackID);
    // Synchronous, for the playback's shutdown: ends the engine, then waits
    // for whatever the decode queue still holds (a decode in progress stops
    // at its next packet, its preview being revoked).
    void shutdownAndWait();

    // Between two media times, backwards when `through` lies before `from`.
    void playRange(double from, double through, std::optional<std::uint64_t> operationID);
    void stopRange();

    void startContinuous(double signedRate, double position, OwnershipChanged ownershipChanged);
    void updateContinuousRate(double signedRate, double position);
    void stopContinuous();

    // The text with the media's URL, path and file name each written as
    // "<media>", so engine log lines name no file.
    static std::string diagnosticMessage(std::string text, const std::optional<std::filesystem::path>& sourceURL);

private:
    explicit MPVAudioPreviewManager(Environment environment);

    // Each runs on the state queue.
    void performLoad(const std::filesystem::path& url, double volume, bool muted, std::optional<std::int64_t> track);
    bool makeMPVIfNeeded();
    void observeFileLoad(const Uuid& session);
    void updateNativeDiagnostics();
    void handleNativeEvent(const mpv_event& event);
    void recordNativeEvent(const mpv_event& event) const;
    void fileBecameUnavailable();
    void destroyMPV();
    void revokeOwner(bool notifyContinuous);
    void pauseAndClearFilter();
    void beginRange(double from, double through, std::optional<std::uint64_t> operationID);
    void finishRange(std::uint64_t generation, FrameStepAudioDecoder::Samples samples, double from, double through,
        std::optional<std::uint64_t> operationID, double decodeStartedAt);
    void performStartContinuous(double signedRate, double position, OwnershipChanged ownershipChanged);
    void startReadyContinuousPreview();
    void performUpdateContinuousRate(double signedRate, double position);
    void scheduleHealthCheck(ContinuousOwner token);
    void checkHealth(ContinuousOwner token);
    void applyDirection(double signedRate, double position);

    FrameStepAudioOutput& rangeOutput();
    void set(const std::string& property, const std::string& value);
    int command(std::vector<std::string> arguments);
    bool ownerIs(const Owner& owner) const { return owner_ && *owner_ == owner; }
    static void notify(OwnershipChanged callback, bool holdsSound);

    // Queues work for the state queue, skipped once the manager is gone.
    template <class Work>
    void onQueue(Work&& work)
    {
        queue_->async([weak = weak_from_this(), work = std::forward<Work>(work)]() mutable {
            if (auto self = weak.lock())
                work(*self);
        });
    }

    MPVClientAPI& api_;
    std::shared_ptr<TaskQueue> queue_;
    std::shared_ptr<TaskQueue> decodeQueue_;
    std::function<std::unique_ptr<AudioOutput>()> makeAudioOutput_;
    const Clock& clock_;
    std::vector<std::pair<std::string, std::string>> engineOptions_;

    // The decode queue's.
    FrameStepAudioDecoder decoder_;

    // The state queue's.
    std::unique_ptr<FrameStepAudioOutput> rangeOutput_;
    std::optional<FrameStepAudioSource> source_;
    MPVCoreHandle mpv_;
    MPVEngineDialect dialect_;
    std::uint64_t nextGeneration_ = 0;
    std::optional<Owner> owner_;
    FileLoad fileLoad_ = FileLoad::unavailable;
    double continuousRate_ = 0;
    OwnershipChanged continuousOwnershipChanged_;
    std::string nativeLogLevel_ = "no";
};

} // namespace orvan
