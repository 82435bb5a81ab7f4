#pragma once

#include "Media/Opening/MediaReplacementBehavior.hpp"

#include <filesystem>
#include <memory>
#include <vector>

namespace orvan {

class PlaybackControlling;

// Opening media in place of what plays, without a gap: the playbacks that
// take part and the callbacks that lead their states to the window. Main
// thread only.
class MediaReplacementCoordinating {
public:
    virtual ~MediaReplacementCoordinating() = default;

    // Starts replacing the current media with the resolved file; failures
    // arrive later, through the playback.
    virtual void beginOpen(const std::filesystem::path& url, bool revealWindowWhenReady, bool useNaturalVideoSize,
        const MediaReplacementBehavior& behavior)
        = 0;
    // Cancels any open in progress and unloads the media.
    virtual void unload() = 0;
    // Installs the window's callbacks on a playback.
    virtual void configureCallbacks(const std::shared_ptr<PlaybackControlling>& playback) = 0;

    // From the start of a replacement until it commits or fails.
    virtual bool isTransitioning() const = 0;
    // A replacement that started with media loaded keeps the controls as
    // they were.
    virtual bool preservesControlsDuringTransition() const = 0;
    // The playback of a file dragged over the window, while one loads.
    virtual std::shared_ptr<PlaybackControlling> dragCandidatePlayback() const = 0;
    // Every playback alive now: the current, the staging and the retiring.
    virtual std::vector<std::shared_ptr<PlaybackControlling>> livePlaybacks() const = 0;
};

} // namespace orvan
