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
    // Names one begun load, so that the engine's answer to its "loadfile"
    // finds it.
    using LoadNumber = std::uint64_t;

    // Two file locations name the same file here when they are equal once
    // their "." and ".." components are resolved.
    static bool urlsMatch(const URL& first, const URL& second);

    LoadNumber begin(const URL& url, bool paused, std::uint64_t currentRenderSerial, bool recoveringDecoder);
    void unload();
    void setRequestedPaused(bool paused);
    // The engine's answer to the load's "loadfile": the playlist entry id it
    // gave the file, or none when the command failed. Answers the load's file
    // when that entry already ended in a way that fails the load (the caller
    // reports it as for an end-of-file).
    std::optional<URL> sentFile(LoadNumber load, std::optional<std::int64_t> playlistEntryID);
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

    // A file sent with "loadfile", with the playlist entry id the engine
    // answered once the answer is in.
    struct QueuedLoad {
        URL url;
        LoadNumber number = 0;
        std::optional<std::int64_t> entryID {};
    };

    // How an entry ended, kept while its "loadfile" answer is on its way.
    struct Ending {
        bool isError = false;
        bool isEOF = false;
        bool awaitingInitialPresentation = false;
    };

    bool endCanFailPendingLoad(const Ending& ending) const;

    std::optional<ActiveLoad> activeLoad_;
    // Sent with "loadfile", start-file not yet seen; oldest first.
    std::deque<QueuedLoad> queuedURLs_;
    LoadNumber nextLoad_ = 1;
    // Start-file seen, end-file not yet.
    std::map<std::int64_t, URL> playlistEntryURLs_;
    // Start-file seen before any "loadfile" answer named the entry: a load
    // whose answer is still on its way, or a file unloaded meanwhile. With
    // the ending, once the entry ended.
    std::map<std::int64_t, std::optional<Ending>> unclaimedEntries_;
};

} // namespace orvan
