#pragma once

#include "Media/History/MediaSnapshot.hpp"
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
    // Installs the window's callbacks on a playback.
    virtual void configureCallbacks(const std::shared_ptr<PlaybackControlling>& playback) = 0;

    // From the start of a replacement until it commits or fails.
    virtual bool isTransitioning() const = 0;
    // A replacement that started with media loaded keeps the controls as
    // they were.
    virtual bool preservesControlsDuringTransition() const = 0;
    // An open is in flight.
    virtual bool hasPendingMedia() const = 0;
    // The undo origin of the open in flight, else the given snapshot: a
    // second open during a replacement goes back to what was shown first.
    virtual MediaSnapshot historyOrigin(const MediaSnapshot& fallback) const = 0;
    // The playback of a file dragged over the window, while one loads.
    virtual std::shared_ptr<PlaybackControlling> dragCandidatePlayback() const = 0;
    // A file dragged over the window becomes the candidate to open on a
    // drop: false while media is being replaced, when it does not resolve
    // or when it is the file playing now. The root view's verdict on the
    // drag follows the candidate.
    virtual bool beginDragCandidate(const std::filesystem::path& url) = 0;
    // A file dragged over the window waits to be dropped.
    virtual bool hasDragCandidate() const = 0;
    // The drag ended without a drop, or another one superseded it.
    virtual void cancelDragCandidate() = 0;
    // The dropped file opens when it is the candidate; false otherwise.
    virtual bool acceptDrop(const std::filesystem::path& url) = 0;
    // Every playback alive now: the current, then the staging, the retiring
    // and the dragged one.
    virtual std::vector<std::shared_ptr<PlaybackControlling>> livePlaybacks() const = 0;
    // For every playback but the current one, which the window sets itself.
    virtual void setColorProfileEnabled(bool enabled) = 0;
    // The open file moved on disk: the open in flight and the outgoing
    // media follow it.
    virtual void relocateHistoryReferences(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Before the window unloads its media: every playback but the current
    // one is shut down at once and no open is in flight any more.
    virtual void prepareForUnload() = 0;
};

} // namespace orvan
