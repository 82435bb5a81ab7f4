#pragma once

#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

class AppDrivenMovement;
class EngineDrivenStartup;
class PlaybackMediaSession;
class PositionOperations;

// What the position executor asks of the playback it moves: the components
// made on first use, the teardowns and transport requests that span the
// whole playback, the publication of what changed, and the engine as last
// read. Main thread only.
class PlaybackPositionExecutorHost {
public:
    virtual ~PlaybackPositionExecutorHost() = default;

    // Made when missing.
    virtual PositionOperations& positionOperations() = 0;
    virtual PlaybackMediaSession& mediaSession() = 0;
    virtual AppDrivenMovement& appDrivenMovement() = 0;
    virtual EngineDrivenStartup& engineStartup() = 0;
    // Without making the movement: none is not active.
    virtual bool appDrivenMovementIsActive() const = 0;

    // The engine's pause as last read, none before a reading.
    virtual std::optional<bool> lastObservedEnginePaused() const = 0;

    // Teardowns: every movement under way ends; frame steps and movement
    // end for a position operation; app-driven movement ends; the engine's
    // pipeline is no longer one to continue; a pause still settling is
    // obsolete because playback moves.
    virtual void endMovement() = 0;
    virtual void yieldToPositionOperation() = 0;
    virtual void stopAppDrivenMovement() = 0;
    virtual void dropEnginePipeline() = 0;
    virtual void cancelObsoletePauseSettlementForMovingTransport() = 0;

    // Transport and pause requests, as the playback's own.
    virtual void requestPausedTransport() = 0;
    virtual void selectUserFacingPlaybackState(UserFacingPlaybackState state) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setPausedInternally(bool paused) = 0;
    // Tracking at rate 0 reaches the prepared position: a pause there.
    virtual void pauseAtPreparedPosition(double position) = 0;
    virtual void scheduleHardwareDecodingRestoration() = 0;

    // Anchors and the pause corrections the stable pause asks for.
    virtual void beginStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition)
        = 0;
    virtual bool pauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const = 0;
    virtual void pauseCorrectionSettled(const PauseOperationIdentity& identity, const PositionOperationToken& child,
        double position, std::optional<std::uint64_t> publicationSerial)
        = 0;

    // Engine readings: those on their way are dropped; a new one is asked for.
    virtual void cancelPlaybackObservations() = 0;
    virtual void requestPlaybackObservation() = 0;

    virtual void publishState() = 0;
    virtual void publishDiagnostics() = 0;
};

} // namespace orvan
