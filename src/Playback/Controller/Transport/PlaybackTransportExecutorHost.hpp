#pragma once

#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementConfirmation.hpp"
#include "Playback/Model/State/InternalPlaybackState.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/PlaybackTransportMode.hpp"
#include "Playback/Transport/Session/PlaybackTransitionOwnership.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvan {

class AppDrivenMovement;
class MPVPlaybackCommandWorker;
class PlaybackMediaSession;
class PositionOperations;

// What the transport executor asks of the playback it serves: the
// components made on first use, the teardown recipes that span them, and
// the few readings and notices of the playback as a whole. Main thread only.
class PlaybackTransportExecutorHost {
public:
    virtual ~PlaybackTransportExecutorHost() = default;

    // Components, made on first use; the existing ones only where asking
    // must not make them.
    virtual PlaybackMediaSession& mediaSession() = 0;
    virtual PlaybackMediaSession* existingMediaSession() = 0;
    virtual const std::shared_ptr<AppDrivenMovement>& appDrivenMovement() = 0;
    virtual AppDrivenMovement* existingAppDrivenMovement() = 0;
    virtual PositionOperations& positionOperations() = 0;
    virtual PositionOperations* existingPositionOperations() = 0;
    virtual const std::shared_ptr<MPVPlaybackCommandWorker>& movementCommands() = 0;

    // Teardown recipes.
    virtual void dropPauseSettlement() = 0;
    virtual void cancelObsoletePauseSettlementForMovingTransport() = 0;
    virtual void dropEnginePipeline() = 0;
    virtual void dropAppDrivenPreviews() = 0;
    virtual void stopAppDrivenMovement() = 0;

    // Hardware decoding comes back once engine-driven playback is confirmed,
    // and waits while anything else moves the picture.
    virtual void scheduleHardwareDecodingRestoration() = 0;
    virtual void cancelHardwareDecodingRestoration() = 0;

    // Where the playback stands.
    virtual InternalPlaybackState internalPlaybackState() = 0;
    // The transport's projection reads engine-driven playback.
    virtual bool projectsEngineDrivenPlayback() = 0;
    virtual PlaybackTransportAnchor currentTransportAnchor() = 0;
    // The transition in force, asked of its owners in order.
    virtual std::optional<PlaybackTransitionOwnership> currentTransitionOwnership() = 0;
    // An activation still waits for this playback's first frame.
    virtual bool awaitsFirstActivatedFrame() = 0;
    // The engine's speed and position as last observed.
    virtual std::optional<double> lastObservedEngineSpeed() = 0;
    virtual std::optional<double> lastObservedEnginePosition() = 0;
    // How far the drawn playhead trails its target, in frames.
    virtual double playheadTargetLag() = 0;
    // Engine-driven playback was confirmed, for whoever listens.
    virtual void engineDrivenMovementConfirmed(const EngineDrivenMovementConfirmation& confirmation) = 0;

    // Opens a stable-anchor settlement, traced with where the playback
    // stands, and answers its generation.
    virtual std::uint64_t beginStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition)
        = 0;
    // Offers the diagnostics display a fresh snapshot, when it is wanted.
    virtual void publishDiagnostics() = 0;
    virtual void publishState() = 0;

    // The playback's own requests, as the user or the program makes them.
    virtual void selectUserFacingPlaybackState(UserFacingPlaybackState state) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setPausedInternally(bool paused) = 0;
    virtual void seek(double to, bool accurate) = 0;
    // Hands the transport a mode from an anchor (the current one when none
    // is given), and answers the anchor actually used.
    virtual PlaybackTransportAnchor applyTransportRequest(const PlaybackTransportMode& mode, bool applicationAllowsAudio,
        std::optional<PlaybackTransportAnchor> anchor)
        = 0;
};

} // namespace orvan
