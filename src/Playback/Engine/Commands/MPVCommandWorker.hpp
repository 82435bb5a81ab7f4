#pragma once

#include "Platform/Threads/Clock.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Client/MPVNode.hpp"
#include "Playback/Engine/Client/MPVPlaybackProperty.hpp"
#include "Playback/Engine/Readings/MPVPlaybackObservation.hpp"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan {

class MPVDecoderExecutionDomain;

// The serialised front door for ordinary traffic on the player's main engine
// handle: property writes, commands, property reads, polled readings and raw
// frame copies. Every operation is called on the main thread, runs on the
// decoder queue of the player's domain, and hands its result back on the
// main thread. Operations that may change the picture record mutation
// boundaries at once, so results already in flight become stale.
class MPVCommandWorker final : public std::enable_shared_from_this<MPVCommandWorker> {
public:
    // Writes one property; callable from any thread. Gets the engine's own
    // name and value (after the dialect).
    using WriteString = std::function<int(mpv_handle*, const std::string& name, const std::string& value)>;
    using IsCurrent = std::function<bool()>;

    struct Metrics {
        std::optional<double> position {}; // "time-pos"
        std::optional<double> audioPosition {}; // "audio-pts"
        bool operator==(const Metrics&) const = default;
    };

    struct Options {
        // The engine; the real one when absent.
        MPVClientAPI* api = nullptr;
        // Absent: the engine's own string write.
        WriteString writeString {};
        // Absent: the standard reader, through the attached dialect. A reader
        // given here talks to the engine in its own terms.
        MPVPlaybackPropertyReader readPlaybackProperty {};
        // Uptime for readings; the system's when absent. Must outlive the worker.
        const Clock* clock = nullptr;
    };

    // Without a domain the worker makes its own.
    static std::shared_ptr<MPVCommandWorker> create(std::shared_ptr<MPVDecoderExecutionDomain> execution = nullptr);
    static std::shared_ptr<MPVCommandWorker> create(std::shared_ptr<MPVDecoderExecutionDomain> execution, Options options);

    const std::shared_ptr<MPVDecoderExecutionDomain>& execution() const { return execution_; }

    // Both hop synchronously onto the decoder queue; never call them there.
    void attach(mpv_handle* handle, MPVEngineDialect dialect = {});
    void detachAndWait();

    // Stops the rest of every pending setStrings batch.
    void cancelPropertyWrites();

    // The completion gets the engine's result, or MPV_ERROR_UNINITIALIZED
    // when no engine is attached.
    void setProperty(std::string name, std::string value, std::function<void(int)> completion = {});
    // Written in order; a newer batch, cancelPropertyWrites() or a detach
    // drops the pairs not yet written. Failed writes do not stop a batch.
    void setStrings(std::vector<std::pair<std::string, std::string>> pairs);
    // Synchronous without a request id; with one, the engine's reply comes
    // later as a command-reply event carrying it, and the completion gets only
    // the submission's result.
    void command(std::string name, std::vector<std::string> arguments = {},
        std::optional<std::uint64_t> requestID = std::nullopt, std::function<void(int)> completion = {});
    // "loadfile" with its arguments, synchronous; the completion also gets
    // the playlist entry id the engine gave the file, by which its start-file
    // and end-file events name it.
    struct LoadFileResult {
        int result = MPV_ERROR_UNINITIALIZED;
        std::optional<std::int64_t> playlistEntryID {};
        bool operator==(const LoadFileResult&) const = default;
    };
    void loadFile(std::vector<std::string> arguments, std::function<void(LoadFileResult)> completion);
    // Delivered only while isCurrent() holds before, after and on delivery.
    void readProperty(MPVPlaybackProperty property, IsCurrent isCurrent,
        std::function<void(std::optional<MPVPlaybackPropertyValue>)> completion);
    void readMetrics(std::function<void(Metrics)> completion);
    // `tracks` of the request is ignored: polled readings never read the
    // track list.
    void readPlaybackObservation(MPVPlaybackObservation::Request request, IsCurrent isCurrent,
        std::function<void(std::optional<MPVPlaybackObservation>)> completion);
    void copyVideoFrame(std::function<void(std::optional<QImage>)> completion);

    // A "screenshot-raw" result as an image: bgr0 pixels, width, height and
    // stride that hold together, or none.
    static std::optional<QImage> imageFromScreenshotNode(const mpv_node& node);

    struct Construction;
    MPVCommandWorker(const Construction&, std::shared_ptr<MPVDecoderExecutionDomain> execution, Options options);

private:
    // Decoder queue only.
    int applyProperty(const std::string& name, const std::string& value);
    // Runs one command on the main handle as a mutation; with `reply`, its
    // result node goes there.
    int runCommand(const std::string& name, const std::vector<std::string>& arguments,
        std::optional<std::uint64_t> requestID, MPVNode* reply);
    std::optional<MPVPlaybackPropertyValue> readOnQueue(const MPVPlaybackProperty& property);
    std::uint64_t configurationRevision() const;
    std::uint64_t bumpConfigurationRevision();

    const std::shared_ptr<MPVDecoderExecutionDomain> execution_;
    MPVClientAPI& api_;
    const WriteString writeString_;
    const MPVPlaybackPropertyReader readPlaybackProperty_;
    const Clock& clock_;

    mutable std::mutex configurationLock_;
    std::uint64_t configurationRevision_ = 0;

    // Confined to the decoder queue.
    mpv_handle* mpv_ = nullptr;
    MPVEngineDialect dialect_;
};

} // namespace orvan
