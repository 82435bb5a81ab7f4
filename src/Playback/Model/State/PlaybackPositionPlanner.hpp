#pragma once

#include "Playback/Model/Positioning/PlaybackPositionCommand.hpp"
#include "Playback/Model/Positioning/PlaybackPositionDirective.hpp"
#include "Playback/Transport/PlaybackTransportState.hpp"

namespace orvan::PlaybackPositionPlanner {

// Whether a position command can run in the transport's current state or
// must wait for a pause. Only a paused transport takes every command at once;
// engine-driven playback also takes a seek (the engine seeks while it plays),
// but a frame step there, as anywhere the transport moves or is handing off,
// is answered with a pause alone: the frame the user stopped on is the step.
PlaybackPositionDirective directive(const PlaybackPositionCommand& command, const PlaybackTransportState& transportState);

} // namespace orvan::PlaybackPositionPlanner
