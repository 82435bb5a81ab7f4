#include "Window/Controller/StandIns/StandInNavigationCoordinator.hpp"

#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Window/Controller/PlayerWindowController.hpp"

namespace orvan {

StandInNavigationCoordinator::StandInNavigationCoordinator(PlayerWindowController& player)
    // The window owns this coordinator: its back reference outlives it.
    : keys_([&player] { return player.playback(); }, player.scheduler())
    , player_(player)
{
    const auto weakPlayer = player.weak_from_this();
    keys_.onPrepareForPlaybackOperation = [weakPlayer] {
        if (const auto window = weakPlayer.lock())
            window->revealPrivacyShutter();
    };
    keys_.setIsExportingFrame([weakPlayer] {
        const auto window = weakPlayer.lock();
        return window && window->isExportingFrame();
    });
}

void StandInNavigationCoordinator::seek(double to, bool, std::optional<std::int64_t> videoTrackID)
{
    if (const auto playback = keys_.playback(); playback && playback->state().duration > 0)
        ScrubbingOperations::scrubToPosition(keys_, to, videoTrackID);
}

void StandInNavigationCoordinator::updateMouseScrubbing(double position,
    std::optional<OrderedFramePresentation::Direction> direction)
{
    // Exact with the frames on the way at the press; an ordered preview in
    // the direction of the drag.
    ScrubbingOperations::updateScrubbing(keys_, position, false, direction,
        direction ? ApproximateSeekPolicy::orderedPreview() : ApproximateSeekPolicy::exactWithIntermediaryFrames());
}

void StandInNavigationCoordinator::finishMouseScrubbing(std::optional<double> position)
{
    const auto playback = keys_.playback();
    if (!playback)
        return;
    const PlaybackState state = playback->state();
    ScrubbingOperations::endScrubbing(keys_, position.value_or(state.position), ScrubbingPresentation::directControl,
        CommittedScrubPurpose::position(), position && state.hasVideo());
}

void StandInNavigationCoordinator::invalidateDelayedPlaybackRestoration()
{
    keys_.renewInteraction();
    player_.videoClicks().cancel();
}

} // namespace orvan
