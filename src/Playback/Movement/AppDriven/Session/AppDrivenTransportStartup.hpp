#pragma once

#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Transport/Session/PlaybackTransportSession.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoff.hpp"

#include <functional>
#include <memory>

// The handoff into app-driven movement: the handoff walks through its
// phases, the movement session begins, the engine proves it stands at the
// anchor playing forward, and the movement becomes ready and the handoff
// completes, or the failure is traced and the movement retries later.
// Main thread; the one asynchronous step comes back checked against the
// handoff's token.
namespace orvan::AppDrivenTransportStartup {

// Starts app-driven movement for a handoff toward the logical clock; any
// other handoff is ignored. `hasVideo` is asked once the handoff is
// preparing its destination.
void begin(const PlaybackHandoff& handoff, bool allowsAudio, double duration,
    const std::shared_ptr<AppDrivenMovement>& movement, MPVPlaybackCommanding& commands,
    const std::shared_ptr<PlaybackTransportSession>& transport, const std::function<bool()>& hasVideo);

// The engine preparation finished; stale unless the movement still
// prepares this handoff and the transport still runs it.
void preparationCompleted(const PlaybackHandoff& handoff, bool prepared, AppDrivenMovement& movement,
    const std::shared_ptr<PlaybackTransportSession>& transport);

} // namespace orvan::AppDrivenTransportStartup
