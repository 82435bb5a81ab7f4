#pragma once

#include "Platform/Threads/Cancellation.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace orvan {

class PlaybackControlling;
class PlaybackOperationSource;

// The playback as it was before a step that may be taken back: a tentative
// play/pause toggle by a single click that a double click cancels, or the
// first step of opening a file that then fails to load. The interaction id is
// read after the step, so any later playback operation makes the snapshot
// stale.
struct CancelledPlaybackToggleSnapshot {
    std::optional<std::filesystem::path> mediaURL {};
    double position = 0; // seconds; for callers that read it, never sought back to
    UserFacingPlaybackState userFacingState = UserFacingPlaybackState::paused;
    std::optional<double> trackingRate {};
    // Identity only: a playback made later at the same address is another
    // playback, which a raw address could not tell.
    std::weak_ptr<PlaybackControlling> playbackIdentity {};
    std::optional<MediaSessionID> mediaSessionID {};
    Uuid interactionID {};

    // Reads the source's playback, runs the action once, then reads the
    // interaction id the action left behind.
    static CancelledPlaybackToggleSnapshot performing(PlaybackOperationSource& source,
        const std::function<void()>& action);

    // Still the same playback, media session, file and interaction; a
    // missing source is never current.
    bool isCurrent(const PlaybackOperationSource* source) const;

    // The playback is compared by identity.
    bool operator==(const CancelledPlaybackToggleSnapshot& other) const;
};

// A started restore. Dropping the handle leaves the restore running;
// cancel() ends it at its next test.
class PlaybackToggleRestoreTask final {
public:
    PlaybackToggleRestoreTask() = default;

    void cancel() { cancellation_.cancel(); }
    bool isCancelled() const { return cancellation_.isCancelled(); }
    CancellationToken token() const { return cancellation_.token(); }

private:
    CancellationSource cancellation_;
};

// Puts back the user-facing state of a current snapshot. A pause is put back
// at once (nothing is returned); play and tracking wait on the main thread
// for the playback to rest on a stable anchor first, and the returned task
// then acts only if the snapshot is still current and the task was not
// cancelled. The task holds neither the source nor the playback.
std::optional<PlaybackToggleRestoreTask> restoreCancelledPlaybackToggle(
    const CancelledPlaybackToggleSnapshot& snapshot, const std::shared_ptr<PlaybackOperationSource>& source);

} // namespace orvan
