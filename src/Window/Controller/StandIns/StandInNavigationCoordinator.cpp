#include "Window/Controller/StandIns/StandInNavigationCoordinator.hpp"

#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"

namespace orvan {

StandInNavigationCoordinator::StandInNavigationCoordinator(PlayerWindowController& player)
    : keys_(player.playback(), player.scheduler())
{
    const auto weakPlayer = player.weak_from_this();
    keys_.onPrepareForPlaybackOperation = [weakPlayer] {
        if (const auto window = weakPlayer.lock())
            window->revealPrivacyShutter();
    };
    keys_.onScrubbingPresentationBegan = [weakPlayer] {
        if (const auto window = weakPlayer.lock())
            window->presentation().beginScrubbing();
    };
    keys_.onScrubbingPresentationFinished = [weakPlayer] {
        if (const auto window = weakPlayer.lock())
            window->presentation().finishScrubbing();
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

} // namespace orvan
