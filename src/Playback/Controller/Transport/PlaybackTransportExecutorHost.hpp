#pragma once

#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"
#include "Playback/Model/State/EngineDriven/EngineDrivenMovementConfirmation.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Transport/PlaybackTransportAnchor.hpp"
#include "Playback/Transport/PlaybackTransportMode.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the transport executor asks of the playback it serves: the few
// readings and notices of the playback as a whole. Main thread only.
class PlaybackTransportExecutorHost {
public:
    virtual ~PlaybackTransportExecutorHost() = default;

    // Where the playback stands, as the pause executor anchors it.
    virtual PlaybackTransportAnchor currentTransportAnchor() = 0;
    // An activation still waits for this playback's first frame.
    virtual bool awaitsFirstActivatedFrame() = 0;
    // How far the drawn playhead trails its target, in frames.
    virtual double playheadTargetLag() = 0;
    // Engine-driven playback was confirmed, for whoever listens.
    virtual void engineDrivenMovementConfirmed(const EngineDrivenMovementConfirmation& confirmation) = 0;

    // Opens a stable-anchor settlement, traced with where the playback
    // stands, and answers its generation.
    virtual std::uint64_t beginStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition)
        = 0;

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
