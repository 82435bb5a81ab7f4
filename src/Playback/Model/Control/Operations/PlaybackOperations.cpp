/*
 * Turns play, pause, toggle and speed requests into calls on a playback and its source. Play,
 * pause and toggle record a trace event, test the media guard and then switch on the user-facing
 * state, while the speed requests test eligibility and match the speed against a list of choices.
 * An accepted request prepares the source before it changes the playback, and ending tracking is
 * left to the source.
 */
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/State/PlaybackPolicy.hpp"
#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <string_view>

namespace orvan::PlaybackOperations {

namespace {

// Written before any guard, so that a refused command still leaves its trace.
void recordActivation(std::string_view name, const PlaybackTransportControlling* playback)
{
    // With no playback the event keeps its default fields, so the record still shows that the
    // command arrived.
    PlaybackTrace::shared().record(PlaybackTraceCategory::input, name, [playback] {
        PlaybackTraceEvent event;
        if (playback) {
            const PlaybackState state = playback->state();
            event.position = state.position;
            event.state = PlaybackTraceStateSnapshot(state);
        }
        return event;
    });
}

bool passesMediaGuard(const PlaybackOperationSource& source, const PlaybackTransportControlling* playback)
{
    // Null is tested first, so callers can pass an unchecked pointer and dereference it once this
    // has returned true.
    return playback && playback->state().hasMedia() && !source.isExportingFrame();
}

void playFromPause(PlaybackControlling& playback)
{
    const PlaybackState state = playback.state();
    // A pending frame step will move off the end by itself; seeking to the
    // start under it would undo the step.
    if (state.isAtEnd && !playback.hasPendingFrameSteps()) {
        playback.seek(PlaybackPolicy::playingPosition(state.position, true), true);
    }
    // The user-facing state and the internal pause are set separately, so both must change here;
    // pause sets the same pair the other way.
    playback.selectUserFacingPlaybackState(UserFacingPlaybackState::playing);
    playback.setPausedInternally(false);
}

} // namespace

void play(PlaybackOperationSource& source)
{
    const auto playback = source.playback();
    recordActivation("play.activated", playback.get());
    if (!passesMediaGuard(source, playback.get())) {
        return;
    }
    // Comes before the switch, so a play that finds the playback already playing still prepares
    // the source.
    source.prepareForPlaybackOperation();
    switch (playback->userFacingPlaybackState()) {
    case UserFacingPlaybackState::tracking:
        // Play passes true where pause and toggle pass false; in this state that flag is all that
        // sets them apart.
        source.endTrackingOperation(true);
        return;
    case UserFacingPlaybackState::playing:
        return;
    case UserFacingPlaybackState::paused:
        playFromPause(*playback);
        return;
    }
}

void pause(PlaybackOperationSource& source)
{
    const auto playback = source.playback();
    recordActivation("pause.activated", playback.get());
    if (!passesMediaGuard(source, playback.get())) {
        return;
    }
    source.prepareForPlaybackOperation();
    switch (playback->userFacingPlaybackState()) {
    case UserFacingPlaybackState::tracking:
        source.endTrackingOperation(false);
        return;
    case UserFacingPlaybackState::playing:
        playback->selectUserFacingPlaybackState(UserFacingPlaybackState::paused);
        playback->setPausedInternally(true);
        return;
    case UserFacingPlaybackState::paused:
        return;
    }
}

void togglePlayPause(PlaybackOperationSource& source)
{
    const auto playback = source.playback();
    recordActivation("playPause.activated", playback.get());
    if (!passesMediaGuard(source, playback.get())) {
        return;
    }
    // Only the tracking case prepares the source here, because play and pause do it themselves. A
    // toggle that goes through them also records a second event, for example play.activated after
    // playPause.activated.
    switch (playback->userFacingPlaybackState()) {
    case UserFacingPlaybackState::paused:
        play(source);
        return;
    case UserFacingPlaybackState::playing:
        pause(source);
        return;
    case UserFacingPlaybackState::tracking:
        source.prepareForPlaybackOperation();
        source.endTrackingOperation(false);
        return;
    }
}

bool canSelectPreferredNormalPlaybackSpeed(const PlaybackOperationSource& source)
{
    const auto playback = source.playback();
    return passesMediaGuard(source, playback.get())
        && playback->userFacingPlaybackState() != UserFacingPlaybackState::tracking;
}

void selectPreferredNormalPlaybackSpeed(double speed, PlaybackOperationSource& source,
    const std::vector<double>& choices)
{
    if (!canSelectPreferredNormalPlaybackSpeed(source) || !std::isfinite(speed) || !(speed > 0)) {
        return;
    }
    bool isChoice = false;
    for (const double choice : choices) {
        // With the tolerance of 0.001, a request for 1.5004 matches a choice of 1.5 and is then
        // set as 1.5004, while 1.502 is refused. An empty list refuses every speed.
        isChoice = isChoice || std::abs(choice - speed) < rateTolerance;
    }
    if (!isChoice) {
        return;
    }
    const auto playback = source.playback();
    source.prepareForPlaybackOperation();
    playback->setSpeed(speed);
    source.showPlaybackSpeed(speed);
}

void selectPreferredNormalPlaybackSpeed(double speed, PlaybackOperationSource& source)
{
    const auto speeds = AppPolicy::Playback::speeds();
    selectPreferredNormalPlaybackSpeed(speed, source, speeds.values());
}

std::optional<double> adjacentPreferredNormalPlaybackSpeed(const PlaybackOperationSource& source, bool forward)
{
    if (!canSelectPreferredNormalPlaybackSpeed(source)) {
        return std::nullopt;
    }
    // The eligibility test above has already refused a null playback, so the pointer is used
    // directly.
    const double preferred = source.playback()->preferredSpeed();
    const auto speeds = AppPolicy::Playback::speeds();
    std::optional<double> adjacent;
    // With speeds 0.5, 1, 1.5, 2 and a preferred speed of 1.5, forward keeps its first hit, 2,
    // while backward overwrites 0.5 with 1 and ends there. These are the nearest neighbours only
    // if the list ascends. The tolerance keeps a speed that counts as equal from being its own
    // neighbour.
    for (const double speed : speeds) {
        if (forward && !adjacent && speed > preferred + rateTolerance) {
            adjacent = speed;
        }
        if (!forward && speed < preferred - rateTolerance) {
            adjacent = speed;
        }
    }
    // Stays empty when no speed lies on the wanted side, and the increase and decrease calls then
    // do nothing.
    return adjacent;
}

void increasePreferredNormalPlaybackSpeed(PlaybackOperationSource& source)
{
    if (const auto speed = adjacentPreferredNormalPlaybackSpeed(source, true)) {
        selectPreferredNormalPlaybackSpeed(*speed, source);
    }
}

void decreasePreferredNormalPlaybackSpeed(PlaybackOperationSource& source)
{
    if (const auto speed = adjacentPreferredNormalPlaybackSpeed(source, false)) {
        selectPreferredNormalPlaybackSpeed(*speed, source);
    }
}

} // namespace orvan::PlaybackOperations
