#pragma once

#include "Playback/Model/VideoFrameReadiness.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>

namespace orvan {

// The bookkeeping of the one media load in progress on the main engine: what
// was asked for, how far the engine has got with it, whether it is part of a
// decoder-loss recovery, and whether a paused load still owes its positioning
// seek. It also ties the engine's playlist entry ids to the files sent with
// "loadfile", so that an end-of-file event can be matched to the load it ends.
// A plain value, changed only on the main thread by the engine controller.
class MPVMediaLoadCoordinator final {
public:
    enum class Purpose { ordinary,
        recoveryReload,
        recoveryAcquisition };
    enum class FileProgress { awaitingLoad,
        loaded };
    enum class VideoProgress { awaitingConfiguration,
        awaitingFirstFrame,
        firstFrameReported };
    enum class PausedSeekProgress { notSubmitted,
        pending,
        completed };

    using URL = std::filesystem::path;

    // Two file locations name the same file here when they are equal once
    // their "." and ".." components are resolved.
    static bool urlsMatch(const URL& first, const URL& second);

    void begin(const URL& url, bool paused, std::uint64_t currentRenderSerial, bool recoveringDecoder);
    void unload();
    void setRequestedPaused(bool paused);
    void startedFile(std::int64_t playlistEntryID);
    bool acceptedFileLoaded(const URL& url);
    bool configuredVideo(const URL& url);
    void observedRender(std::uint64_t serial);
    std::optional<URL> takePreparedVideoURL(const std::optional<URL>& currentURL, bool mediaIsVideo, bool hasVideoSize);
    std::optional<URL> failedPendingURL(std::int64_t playlistEntryID, bool isError, bool isEOF, bool awaitingInitialPresentation);
    bool finishDecoderRecoveryLoad();
    bool completeDecoderRecoveryAcquisition();
    bool beginPausedSeek();
    void completePausedSeek();

    std::optional<URL> pendingURL() const;
    bool requestedPaused() const;
    bool fileIsLoaded() const;
    bool videoIsConfigured() const;
    bool awaitsPreparedVideo() const;
    bool awaitingPausedSeek() const;
    bool isRecoveringDecoder() const;
    bool decoderRecoveryIsReloading() const;
    bool decoderRecoveryIsAcquiring() const;
    bool matchesPendingURL(const URL& url) const;

private:
    struct ActiveLoad {
        URL url;
        Purpose purpose = Purpose::ordinary;
        bool requestedPaused = false;
        FileProgress fileProgress = FileProgress::awaitingLoad;
        VideoProgress videoProgress = VideoProgress::awaitingConfiguration;
        VideoFrameReadiness frameReadiness;
        PausedSeekProgress pausedSeek = PausedSeekProgress::notSubmitted;
    };

    // A file sent with "loadfile", and the playlist entry id the engine
    // should give it: the engine numbers entries 1, 2, 3 … one per
    // "loadfile", across stops.
    struct QueuedLoad {
        URL url;
        std::int64_t entryID = 0;
    };

    bool endCanFailPendingLoad(bool isError, bool isEOF, bool awaitingInitialPresentation) const;
    void renumberQueue(std::int64_t frontEntryID);

    std::optional<ActiveLoad> activeLoad_;
    // Sent with "loadfile", start-file not yet seen; oldest first.
    std::deque<QueuedLoad> queuedURLs_;
    std::int64_t nextEntryID_ = 1;
    // Start-file seen, end-file not yet.
    std::map<std::int64_t, URL> playlistEntryURLs_;
};

} // namespace orvan
