#pragma once

#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the position executor asks of the playback it moves: the transport
// and pause requests that span the whole playback. Main thread only.
class PlaybackPositionExecutorHost {
public:
    virtual ~PlaybackPositionExecutorHost() = default;

    // Transport and pause requests, as the playback's own.
    virtual void requestPausedTransport() = 0;
    virtual void selectUserFacingPlaybackState(UserFacingPlaybackState state) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void setPausedInternally(bool paused) = 0;
    // Tracking at rate 0 reaches the prepared position: a pause there.
    virtual void pauseAtPreparedPosition(double position) = 0;

    // Anchors and the pause corrections the stable pause asks for.
    virtual void beginStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition)
        = 0;
    virtual bool pauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const = 0;
    virtual void pauseCorrectionSettled(const PauseOperationIdentity& identity, const PositionOperationToken& child,
        double position, std::optional<std::uint64_t> publicationSerial)
        = 0;
};

} // namespace orvan
