/*
 * Sorts a position command by two facts, whether it is a seek and which stable mode the transport
 * reports, into one of three answers: run now, pause then run, or pause alone.
 */
#include "Playback/Model/State/PlaybackPositionPlanner.hpp"

namespace orvan::PlaybackPositionPlanner {

PlaybackPositionDirective directive(const PlaybackPositionCommand& command, const PlaybackTransportState& transportState)
{
    const bool isSeek = command.as<PlaybackPositionCommand::Seek>() != nullptr;
    const PlaybackTransportMode* mode = transportState.stableMode();
    // Without a stable mode the pointer is null, so both mode tests check it first and such a
    // state falls through to the pausing answers.
    if (mode && mode->family() == PlaybackTransportFamily::paused) {
        return PlaybackPositionDirective::execute(command);
    }
    if (mode && mode->family() == PlaybackTransportFamily::primaryClock && isSeek) {
        return PlaybackPositionDirective::execute(command);
    }
    if (isSeek) {
        return PlaybackPositionDirective::requestPauseThenExecute(command);
    }
    return PlaybackPositionDirective::requestPauseOnly();
}

} // namespace orvan::PlaybackPositionPlanner
