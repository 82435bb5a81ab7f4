#pragma once

#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/PlaybackTransportMode.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoff.hpp"

namespace orvan {

// What actually moves the engine when the transport session decides a
// change: pausing, starting engine-driven playback or app-driven movement,
// and undoing what a handoff started. The session holds its host weakly and
// never waits for an effect; a host may call back into the session (advance,
// complete, recover) before its operation returns. Main thread only.
class PlaybackTransportSessionHost {
public:
    virtual ~PlaybackTransportSessionHost() = default;

    // Re-applies a mode that is already in force: a request changed nothing.
    virtual void transportSynchronize(const PlaybackTransportMode& mode) = 0;
    virtual void transportUpdateEngineRate(double rate) = 0;
    virtual void transportUpdateAppRate(double rate) = 0;
    // The handoff in flight now aims at another rate of the same family.
    virtual void transportUpdatePendingDestination(const PlaybackHandoff& handoff) = 0;
    virtual void transportBeginPausedDestination(const PlaybackHandoff& handoff) = 0;
    virtual void transportBeginEngineDestination(const PlaybackHandoff& handoff) = 0;
    virtual void transportBeginAppDestination(const PlaybackHandoff& handoff, bool allowsAudio) = 0;
    // Undoes every effect started for the handoff with this token.
    virtual void transportCancelEffects(const TransportOperationToken& token) = 0;
    // Brings the engine in line after a handoff was ended by recovery.
    virtual void transportReconcileRecoveredMode(const PlaybackTransportMode& mode,
        const PlaybackTransportAnchor& anchor)
        = 0;
    // Whether app-driven movement is still running a session.
    virtual bool transportAppDestinationIsActive() const = 0;
};

} // namespace orvan
