/*
 * Lets automated diagnostics drive and observe the player through its window controller. Actions
 * are passed on to the navigation, directly or by way of the shared playback and scrubbing
 * operations, while the queries read the playback, the media replacement and the controls view
 * afresh at each call. A scrub is a sequence: begin, then updates with their targets, then an end
 * with the final position. The host holds only a reference to the controller, so the controller
 * must outlive it.
 */
#include "Window/Controller/PlayerAutomatedDiagnosticsHost.hpp"

#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

namespace orvan {

PlayerAutomatedDiagnosticsHost::PlayerAutomatedDiagnosticsHost(PlayerWindowController& player)
    : player_(player)
{
}

std::shared_ptr<PlaybackControlling> PlayerAutomatedDiagnosticsHost::automatedPlayback() const
{
    return player_.playback();
}

bool PlayerAutomatedDiagnosticsHost::automatedMediaIsReplacing() const
{
    return player_.mediaReplacement().isTransitioning();
}

bool PlayerAutomatedDiagnosticsHost::automatedExpectedToBePlaying() const
{
    // Anything but paused counts as playing, the same test that titles the play and pause command.
    return player_.playback()->userFacingPlaybackState() != UserFacingPlaybackState::paused;
}

// Only the strip drawing the very pause anchor that the playback presents
// counts: a clock, a settling pause or a logical position may still move.
bool PlayerAutomatedDiagnosticsHost::automatedPositionPresentationIsSettled() const
{
    // Three conditions have to hold together: the navigation reports settled, the strip draws a
    // paused source, and the playback presents that same source. A missing sample or presentation
    // answers false, so a caller that polls simply asks again.
    if (!player_.navigation().isPositionPresentationSettled())
        return false;
    const auto sample = player_.controlsView().presentedPlayheadSample();
    if (!sample || !sample->source.as<PlaybackPlayheadSource::Paused>())
        return false;
    const auto presentation = player_.playback()->playheadPresentation();
    // Comparing the sources rather than the positions tells two pauses apart even where they show
    // the same time, as far as their sources differ.
    return presentation && presentation->source == sample->source;
}

void PlayerAutomatedDiagnosticsHost::automatedDiagnosticsProgressDidChange()
{
    // Both parts are refreshed on each progress change: the presentation, whose visibility may
    // depend on the diagnostics, and then the window's diagnostics display.
    player_.presentation().automatedDiagnosticsVisibilityChanged();
    player_.updateDiagnosticsDisplay();
}

void PlayerAutomatedDiagnosticsHost::automatedSelectNormalSpeed(double speed)
{
    PlaybackOperations::selectPreferredNormalPlaybackSpeed(speed, player_.navigation());
}

void PlayerAutomatedDiagnosticsHost::automatedPlay() { PlaybackOperations::play(player_.navigation()); }

void PlayerAutomatedDiagnosticsHost::automatedPause() { PlaybackOperations::pause(player_.navigation()); }

// Takes the same remaining arguments as the commands that seek to the beginning and the end.
void PlayerAutomatedDiagnosticsHost::automatedSeek(double to) { player_.navigation().seek(to, true, std::nullopt); }

void PlayerAutomatedDiagnosticsHost::automatedStep(AutomatedPlaybackDiagnosticDirection direction)
{
    // The diagnostic direction is converted first, since the navigation steps by its own type, as
    // in the frame commands.
    player_.navigation().stepFrame(playbackDirection(direction));
}

void PlayerAutomatedDiagnosticsHost::automatedSelectTrackingRate(double rate)
{
    PlaybackOperations::selectTrackingRate(rate, player_.navigation());
}

void PlayerAutomatedDiagnosticsHost::automatedEndTracking(bool resumePlayback)
{
    player_.navigation().endTrackingOperation(resumePlayback);
}

// As a drag on the timeline begins.
void PlayerAutomatedDiagnosticsHost::automatedBeginScrub()
{
    ScrubbingOperations::startScrubbing(player_.navigation(), ScrubbingPresentation::directControl);
}

// The strip shows the target before the playback is asked for it, as a
// drag does; a direction asks for frames in the order of travel.
void PlayerAutomatedDiagnosticsHost::automatedUpdateScrub(double to,
    std::optional<OrderedFramePresentation::Direction> direction)
{
    player_.controlsView().presentRequestedPosition(to);
    // The policy follows from whether a direction was given, and the direction itself is still
    // passed on beside it.
    const ApproximateSeekPolicy policy = direction ? ApproximateSeekPolicy::orderedPreview()
                                                   : ApproximateSeekPolicy::exactWithIntermediaryFrames();
    ScrubbingOperations::updateScrubbing(player_.navigation(), to, false, direction, policy);
}

void PlayerAutomatedDiagnosticsHost::automatedEndScrub(double at)
{
    // Ends with the presentation that the scrub began with. The position given here is what is
    // committed, whether or not it equals the last update's target.
    ScrubbingOperations::endScrubbing(player_.navigation(), at, ScrubbingPresentation::directControl,
        CommittedScrubPurpose::position(), false);
}

void PlayerAutomatedDiagnosticsHost::automatedPrepareForPositionMovement()
{
    player_.navigation().prepareForPlaybackOperation();
}

} // namespace orvan
