/*
 * Turns the user's seeks into journal entries and carries out undo and redo. beginSeek() keeps the
 * origin in seekTransaction_, and finishSeek() consumes it and records the pair. undo() and redo()
 * ask the journal for a destination, and step() sends it to applySeek() or apply(). A seek step is
 * completed in the journal here, while a step that opens or closes media hands its navigation on
 * to the player.
 */
#include "Media/History/Coordinator/MediaHistoryCoordinator.hpp"

#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Media/LocalMediaFileResolver.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <cmath>

namespace orvan {

namespace {

// Below 0 or not a number is 0; past a known duration is the duration.
double clampedPosition(double position, double duration)
{
    // NaN needs its own test, since it fails both comparisons and would pass through. With a
    // duration of 120, 130 becomes 120; with a duration of 0, taken as unknown, it stays 130.
    if (std::isnan(position) || position < 0)
        return 0;
    return duration > 0 && position > duration ? duration : position;
}

} // namespace

MediaHistoryCoordinator::MediaHistoryCoordinator(PlayerWindowController& player)
    : player_(player)
{
}

std::unique_ptr<MediaHistoryCoordinating> MediaHistoryCoordinator::make(PlayerWindowController& player)
{
    return std::make_unique<MediaHistoryCoordinator>(player);
}

// MARK: - Seeks

void MediaHistoryCoordinator::beginSeek()
{
    const auto& playback = player_.playback();
    const double statePosition = playback->state().position;
    const ControlsView& strip = player_.controlsView();
    double origin = statePosition;
    // Where the user saw the playhead: a settled pause's remembered position,
    // or the origin of a request still on its way.
    if (const auto settlement = strip.requestedPositionSettlement()) {
        // While not paused, a settlement changes nothing and the playback's own position stays the
        // origin; the request below is not consulted either.
        if (playback->userFacingPlaybackState() == UserFacingPlaybackState::paused)
            origin = *settlement;
    } else if (const auto requested = strip.requestedPositionOrigin()) {
        origin = *requested;
    }
    // Replaces a transaction still open from an earlier call.
    seekTransaction_ = SeekTransaction { .origin = origin, .beganAt = player_.scheduler().now() };
}

void MediaHistoryCoordinator::finishSeek(double position)
{
    if (!seekTransaction_)
        return;
    // Emptied before the checks below, so a second finish records nothing and a seek whose media
    // has closed leaves no origin behind for the next one.
    const SeekTransaction transaction = *std::exchange(seekTransaction_, std::nullopt);
    const PlaybackState state = player_.playback()->state();
    if (!state.url)
        return;
    // Both ends are clamped to the duration known now, which may not have been known when the seek
    // began.
    journal_.recordSeek(*state.url, clampedPosition(transaction.origin, state.duration),
        clampedPosition(position, state.duration), transaction.beganAt, player_.scheduler().now(),
        AppPolicy::Playback::SeekHistory::settleInterval());
    player_.revalidateMenus();
}

// MARK: - Snapshots

MediaSnapshot MediaHistoryCoordinator::currentSnapshot() const
{
    const auto& playback = player_.playback();
    const PlaybackState state = playback->state();
    if (!state.url)
        return MediaSnapshot::empty;
    PlayerGeometryCoordinating& geometry = player_.geometry();
    const auto restored = geometry.restoredWindowFrame();
    return {
        .url = state.url,
        .mediaState = player_.sessionPersistence().currentMediaState(),
        // Tracking counts as playing.
        .isPaused = playback->userFacingPlaybackState() == UserFacingPlaybackState::paused,
        // In presentation mode, the frame the window returns to.
        .windowFrame = geometry.isPresentationMode() && restored ? *restored : QRectF(player_.playerWindow().geometry()),
    };
}

// MARK: - Steps

bool MediaHistoryCoordinator::isAvailable(const MediaHistoryTarget& target) const
{
    // A seek step never reopens its file: it counts only while that same file is open and its
    // duration is known.
    if (const auto* seek = std::get_if<MediaHistoryTarget::Seek>(&target.value)) {
        const PlaybackState state = player_.playback()->state();
        return state.url == seek->url && state.duration > 0;
    }
    const MediaSnapshot& snapshot = std::get<MediaHistoryTarget::Media>(target.value).snapshot;
    // Closing is always possible; a file must still be there to reopen.
    return !snapshot.url
        || std::holds_alternative<std::filesystem::path>(player_.mediaFileResolver().resolve(*snapshot.url));
}

bool MediaHistoryCoordinator::canUndo() const
{
    // A media change under way is not considered here; step() refuses to move during one.
    const auto destination = journal_.undoDestination();
    return destination && isAvailable(destination->target);
}

bool MediaHistoryCoordinator::canRedo() const
{
    const auto destination = journal_.redoDestination();
    return destination && isAvailable(destination->target);
}

void MediaHistoryCoordinator::undo() { step(journal_.undoDestination()); }

void MediaHistoryCoordinator::redo() { step(journal_.redoDestination()); }

void MediaHistoryCoordinator::step(const std::optional<MediaHistoryDestination>& destination)
{
    // Availability is tested again, as the media or the file on disk may have changed since the
    // menu was last validated.
    if (player_.mediaReplacement().isTransitioning() || !destination || !isAvailable(destination->target))
        return;
    if (const auto* seek = std::get_if<MediaHistoryTarget::Seek>(&destination->target.value))
        applySeek(seek->url, seek->position, destination->navigation);
    else
        apply(std::get<MediaHistoryTarget::Media>(destination->target.value).snapshot, destination->navigation);
}

void MediaHistoryCoordinator::applySeek(const std::filesystem::path& url, double position,
    MediaHistoryNavigation navigation)
{
    const auto& playback = player_.playback();
    if (playback->state().url != url)
        return;
    PlayerNavigationCoordinating& navigator = player_.navigation();
    // Keyboard navigation is ended first, so that it doesn't run on into the step's own seek.
    navigator.cancelKeyboardNavigation();
    // Has to come before the seek, while the playback still reports the position being left, which
    // the opposite step needs.
    journal_.captureDeparture(url, playback->state().position, navigation);
    // Without history: the step opens no transaction of its own.
    navigator.seek(position, false, std::nullopt);
    // The index moves only once the seek has been issued, and the menus are refreshed after it so
    // they reflect the new place.
    journal_.complete(navigation);
    player_.revalidateMenus();
}

void MediaHistoryCoordinator::apply(const MediaSnapshot& snapshot, MediaHistoryNavigation navigation)
{
    if (!snapshot.url) {
        // Media still on its way in counts as something to close, even though the playback has no
        // file yet.
        if (!player_.playback()->state().url && !player_.mediaReplacement().hasPendingMedia()) {
            // Nothing open and nothing opening: only the index moves.
            journal_.complete(navigation);
            player_.revalidateMenus();
            return;
        }
        // The journal is not completed here; the navigation goes along with the close.
        player_.closeMedia(false, navigation);
        return;
    }
    // Reopens the file with the media state, pause and window frame the snapshot holds. As with
    // closing, the navigation travels with the request instead of being completed here, and in
    // stealth mode the file is kept out of the recent documents.
    player_.open(snapshot.url, false, false,
        MediaReplacementBehavior {
            .historyBefore = std::nullopt,
            .historyNavigation = navigation,
            .targetMediaState = snapshot.mediaState,
            .targetPaused = snapshot.isPaused,
            .targetWindowFrame = snapshot.windowFrame,
            .recordsRecentDocument = !player_.isStealthMode(),
            .showsErrors = true,
        },
        true);
}

} // namespace orvan
