/*
 * Captures a playback around a step that may be taken back, and later restores its user-facing
 * state if nothing else has happened since. The snapshot is filled around the action, compared
 * with the live source before use, and then either pauses at once or posts a restore to the main
 * thread. That posted restore waits for a stable anchor and acts through PlaybackOperations, with
 * weak references and a cancellation token deciding whether it may still go ahead.
 */
#include "Playback/Model/Control/Operations/CancelledPlaybackToggleSnapshot.hpp"

#include "Platform/Threads/Continuation.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Model/Identities/PlaybackOperationSource.hpp"

#include <utility>

namespace orvan {

namespace {

// Two weak pointers share an owner when neither orders before the other. No lock is needed, so the
// answer holds even after the object has expired, and two empty pointers count as the same.
bool isSameObject(const std::weak_ptr<PlaybackControlling>& a, const std::weak_ptr<PlaybackControlling>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

using RestoreAction = std::function<void(PlaybackOperationSource&)>;

// The restore's one suspension is the wait for a stable anchor; everything
// it tested before may have changed by then, so it tests again.
void runRestore(const CancelledPlaybackToggleSnapshot& snapshot, const std::weak_ptr<PlaybackOperationSource>& source,
    const std::weak_ptr<PlaybackTransportControlling>& playback, const CancellationToken& token,
    const RestoreAction& action)
{
    // Holds its own copy of the snapshot and a weak source, because the continuation below keeps
    // this test after runRestore has returned.
    const auto isStillCurrent = [snapshot, source] {
        const auto current = source.lock();
        return current && snapshot.isCurrent(current.get());
    };
    const auto waitingPlayback = playback.lock();
    if (token.isCancelled() || !waitingPlayback || !isStillCurrent()) {
        return;
    }
    waitingPlayback->waitForStablePlaybackAnchor(
        Continuation<bool>([isStillCurrent, source, token, action](bool reached) {
            if (!reached || token.isCancelled() || !isStillCurrent()) {
                return;
            }
            if (const auto current = source.lock()) {
                action(*current);
            }
        }),
        token);
}

} // namespace

CancelledPlaybackToggleSnapshot CancelledPlaybackToggleSnapshot::performing(PlaybackOperationSource& source,
    const std::function<void()>& action)
{
    CancelledPlaybackToggleSnapshot snapshot;
    // Without a playback the snapshot keeps its empty identity, which matches no live playback, so
    // isCurrent refuses it later.
    if (const auto playback = source.playback()) {
        const PlaybackState state = playback->state();
        snapshot.mediaURL = state.url;
        snapshot.position = state.position;
        snapshot.userFacingState = playback->userFacingPlaybackState();
        snapshot.trackingRate = playback->selectedTrackingRate();
        snapshot.playbackIdentity = playback;
        snapshot.mediaSessionID = playback->playbackMediaSessionID();
    }
    if (action) {
        action();
    }
    // Read last because the action may change the interaction id; an id taken before it would make
    // the snapshot stale at once.
    snapshot.interactionID = source.playbackInteractionID();
    return snapshot;
}

bool CancelledPlaybackToggleSnapshot::isCurrent(const PlaybackOperationSource* source) const
{
    if (!source) {
        return false;
    }
    const auto playback = source->playback();
    if (!playback) {
        return false;
    }
    const auto url = playback->state().url;
    // The url must be present as well as equal: a playback without a file would otherwise match a
    // snapshot that has none either.
    return url && isSameObject(playbackIdentity, playback) && playback->playbackMediaSessionID() == mediaSessionID
        && url == mediaURL && source->playbackInteractionID() == interactionID;
}

bool CancelledPlaybackToggleSnapshot::operator==(const CancelledPlaybackToggleSnapshot& other) const
{
    return mediaURL == other.mediaURL && position == other.position && userFacingState == other.userFacingState
        && trackingRate == other.trackingRate && isSameObject(playbackIdentity, other.playbackIdentity)
        && mediaSessionID == other.mediaSessionID && interactionID == other.interactionID;
}

std::optional<PlaybackToggleRestoreTask> restoreCancelledPlaybackToggle(
    const CancelledPlaybackToggleSnapshot& snapshot, const std::shared_ptr<PlaybackOperationSource>& source)
{
    // This also refuses a null source, so the dereferences below need no test of their own.
    if (!snapshot.isCurrent(source.get())) {
        return std::nullopt;
    }
    RestoreAction action;
    switch (snapshot.userFacingState) {
    case UserFacingPlaybackState::paused:
        PlaybackOperations::pause(*source);
        return std::nullopt;
    case UserFacingPlaybackState::playing:
        action = [](PlaybackOperationSource& current) { PlaybackOperations::play(current); };
        break;
    case UserFacingPlaybackState::tracking:
        if (!snapshot.trackingRate) {
            return std::nullopt;
        }
        action = [rate = *snapshot.trackingRate](PlaybackOperationSource& current) {
            PlaybackOperations::selectTrackingRate(rate, current);
        };
        break;
    }

    PlaybackToggleRestoreTask task;
    std::weak_ptr<PlaybackOperationSource> weakSource = source;
    std::weak_ptr<PlaybackTransportControlling> weakPlayback = source->playback();
    // The closure extends the life of neither the source nor the playback. If one is gone when it
    // runs, runRestore returns without acting.
    MainThread::post([snapshot, weakSource, weakPlayback, token = task.token(), action] {
        runRestore(snapshot, weakSource, weakPlayback, token, action);
    });
    return task;
}

} // namespace orvan
