/*
 * Gathers the state of playback, track selection and history and hands it to the persistence
 * store. A repeating timer leads to saveAll, which runs the separate saves in turn; two of them
 * can also be called alone. The resume state is built here from playback, while the session comes
 * from the history's snapshot.
 */
#include "Media/Persistence/Session/PlayerPersistenceCoordinator.hpp"

#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/RectangleText.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"

namespace orvan {

PlayerPersistenceCoordinator::PlayerPersistenceCoordinator(PlayerWindowController& player)
    : player_(player)
{
}

std::unique_ptr<PlayerPersistenceCoordinating> PlayerPersistenceCoordinator::make(PlayerWindowController& player)
{
    return std::make_unique<PlayerPersistenceCoordinator>(player);
}

std::optional<SavedMediaState> PlayerPersistenceCoordinator::currentMediaState() const
{
    // The state is copied once, so the position, the end flag and the selected tracks in the
    // result come from the same reading.
    const auto& playback = player_.playback();
    const PlaybackState state = playback->state();
    if (!state.url)
        return std::nullopt;
    return SavedMediaState {
        .position = state.position,
        .isAtEnd = state.isAtEnd,
        // Not the rate of a tracking in progress: the speed the user chose.
        .preferredSpeed = playback->preferredSpeed(),
        .audioTrackID = state.selectedAudioTrackID,
        .videoTrackID = state.selectedVideoTrackID,
        .subtitleTrackID = state.selectedSubtitleTrackID,
        .subtitlesVisible = state.areSubtitlesVisible,
        .attachedSubtitleURLs = player_.trackSelection().attachedSubtitleURLs(),
    };
}

void PlayerPersistenceCoordinator::startCheckpointing()
{
    // The timer is kept from the first call on, so a repeated call cannot start a second series of
    // saves.
    if (checkpointTimer_)
        return;
    // A policy interval that is not finite and positive gives an inactive
    // timer: no checkpoints, and still only one attempt.
    checkpointTimer_ = player_.scheduler().every(AppPolicy::Persistence::checkpointInterval(), [this] {
        // The save runs on a later turn, never inside the timer's firing.
        pendingCheckpoint_ = player_.scheduler().after(0, [this] { saveAll(); });
    });
}

void PlayerPersistenceCoordinator::saveCurrentMediaState()
{
    // Without a url there is no file to save a state for. Nothing is written then, and states
    // stored earlier stay as they are.
    const auto url = player_.playback()->state().url;
    if (!url)
        return;
    if (const auto state = currentMediaState())
        player_.persistence().saveMediaState(*state, *url);
}

void PlayerPersistenceCoordinator::saveLastSession()
{
    PersistenceStore& store = player_.persistence();
    // Stealth mode suppresses the session only; resume states are still kept.
    if (AppPolicy::Experimental::stealthModeAvailable() && store.isStealthMode()) {
        // Removing the session, rather than just not saving, also drops one stored before stealth
        // mode was turned on.
        store.setLastMediaSession(std::nullopt);
        return;
    }
    const MediaSnapshot snapshot = player_.history().currentSnapshot();
    const auto frame = snapshot.windowFrame ? RectangleText::text(*snapshot.windowFrame) : std::nullopt;
    // A session needs all three parts. If one is missing, or the frame has a number that is not
    // finite and so gives no text, the stored session is removed instead of being left to describe
    // an earlier moment.
    if (!snapshot.url || !snapshot.mediaState || !frame) {
        store.setLastMediaSession(std::nullopt);
        return;
    }
    store.setLastMediaSession(SavedMediaSession {
        .url = *snapshot.url,
        .mediaState = *snapshot.mediaState,
        .windowFrame = *frame,
    });
}

void PlayerPersistenceCoordinator::saveAll()
{
    // The steps do not depend on a file being open: without one the resume state is skipped, the
    // session goes by the history's snapshot, and the volume is still written.
    saveCurrentMediaState();
    player_.geometry().saveWindowGeometry();
    saveLastSession();
    player_.persistence().setVolume(player_.playback()->state().volume);
}

} // namespace orvan
