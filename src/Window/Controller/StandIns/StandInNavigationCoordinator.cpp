/*
 * Turns key, seek and mouse-drag requests into operations on one BasicPlayerNavigation, keys_,
 * which also supplies the playback they act on. The constructors chain: a fixed playback or a
 * window is first turned into a function returning the playback, and the window form then connects
 * keys_ to the window's shutter, scrubbing presentation and frame export. A drag is a run of
 * updateMouseScrubbing calls closed by finishMouseScrubbing.
 */
#include "Window/Controller/StandIns/StandInNavigationCoordinator.hpp"

#include "Controls/Keys/PlayerKeyBindings.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"

namespace orvan {

// The function made here shares ownership of the playback, so it keeps that playback alive as long
// as it exists itself.
StandInNavigationCoordinator::StandInNavigationCoordinator(std::shared_ptr<PlaybackControlling> playback,
    Scheduler& scheduler)
    : StandInNavigationCoordinator([playback = std::move(playback)] { return playback; }, scheduler)
{
}

StandInNavigationCoordinator::StandInNavigationCoordinator(
    std::function<std::shared_ptr<PlaybackControlling>()> playback, Scheduler& scheduler)
    : keys_(std::move(playback), scheduler)
    , router_(scheduler)
{
    // Set in the body because keys_ is constructed before router_, which the function asks.
    keys_.setTrackingKeyIsHeld([this] { return router_.hasHeldKey(PlayerKeyGroup::trackingSpeed); });
}

// The window owns this coordinator: its back reference outlives it.
StandInNavigationCoordinator::StandInNavigationCoordinator(PlayerWindowController& player)
    : StandInNavigationCoordinator([&player] { return player.playback(); }, player.scheduler())
{
    player_ = &player;
    // The window owns this object, so hooks holding it strongly would form a cycle and keep both
    // alive. With the window gone they do nothing, and no export is reported.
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

void StandInNavigationCoordinator::beginKeyboardTimeNavigation(KeyboardNavigationDirection direction,
    std::uint16_t keyCode, KeyModifierFlags modifiers, double holdThreshold)
{
    // Of the modifiers only Shift is passed on. The last argument separates a new press (false)
    // from a reactivation (true).
    keys_.beginKeyboardTimeNavigation(direction, keyCode, contains(modifiers, KeyModifierFlags::shift), holdThreshold,
        false);
}

void StandInNavigationCoordinator::reactivateKeyboardTimeNavigation(KeyboardNavigationDirection direction,
    std::uint16_t keyCode, KeyModifierFlags modifiers)
{
    keys_.beginKeyboardTimeNavigation(direction, keyCode, contains(modifiers, KeyModifierFlags::shift),
        PlayerKeyBindings::standardHold().threshold, true);
}

void StandInNavigationCoordinator::seek(double to, bool, std::optional<std::int64_t> videoTrackID)
{
    // Without a playback, or with a duration of 0, the request is dropped.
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
    // One state serves both answers below. Without a position the scrub ends at the playhead, say
    // 12.5, and the last argument is false; with 40 given it ends there, and the argument is true
    // only for video.
    const PlaybackState state = playback->state();
    ScrubbingOperations::endScrubbing(keys_, position.value_or(state.position), ScrubbingPresentation::directControl,
        CommittedScrubPurpose::position(), position && state.hasVideo());
}

void StandInNavigationCoordinator::cancelKeyboardNavigation()
{
    // Time and frame navigation are separate holds, so both are ended, without naming a key.
    keys_.endKeyboardTimeNavigation(std::nullopt);
    keys_.endKeyboardFrameHold(std::nullopt);
}

void StandInNavigationCoordinator::invalidateDelayedPlaybackRestoration()
{
    // The interaction is renewed with or without a window; pending video clicks are the window's,
    // so they are cancelled only when there is one.
    keys_.renewInteraction();
    if (player_)
        player_->videoClicks().cancel();
}

} // namespace orvan
