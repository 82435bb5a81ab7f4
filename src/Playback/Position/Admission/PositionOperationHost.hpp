#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Positioning/ApproximateSeekResolution.hpp"
#include "Playback/Model/Positioning/CommittedScrubResult.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"
#include "Playback/Position/Admission/PositionOperationIdentity.hpp"
#include "Playback/Transport/PlaybackTransportState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the position operations need of the playback that owns them, held
// weakly. What they only read of a component made with the playback (its
// stable pause, its media load) they are given at construction instead.
class PositionOperationHost {
public:
    virtual ~PositionOperationHost() = default;

    // The transport and the identity of the media loaded now: the media
    // session is made anew by every load, so the host answers for the current
    // one.
    virtual PlaybackTransportState positionTransportState() const = 0;
    virtual MediaSessionID positionMediaSessionID() const = 0;
    // The position the user navigates from, which the operations themselves
    // take part in projecting.
    virtual double positionNavigationPosition() const = 0;

    virtual void positionOperationDidUpdate(const PositionOperationUpdate& update) = 0;
    virtual void cancelFrameSteppingForPositionOperation() = 0;
    virtual void takeGoalDirectedPositionPresentationOwnership() = 0;
    virtual void requestPausedTransportForPositionOperation() = 0;
    // False when such a settlement was already awaited.
    virtual bool beginPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition)
        = 0;
    virtual void cancelPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition)
        = 0;
    virtual void cancelCurrentPositionStableAnchor() = 0;
    virtual void establishPositionStableAnchorIfPending(StablePlaybackAnchorSettlementReason reason,
        double proposedPosition, double position, std::optional<std::uint64_t> publicationSerial)
        = 0;
    virtual void completeStablePausedScrub(double position) = 0;
    virtual void resumePlayingFromPreparedPosition(double position) = 0;
    virtual void resumeTrackingFromPreparedPosition(double position, double rate) = 0;
    virtual void positionOperationDidSettle(double position) = 0;
    virtual void committedScrubDidSettle(const CommittedScrubResult& result) = 0;
    virtual void approximateSeekDidResolve(const ApproximateSeekResolution& resolution) = 0;
    // The running operation was replaced, changed or ended.
    virtual void positionOperationStateDidChange() = 0;
    virtual void selectVideoTrack(std::int64_t trackID, const PositionOperationToken& token) = 0;
    virtual void requestVideoTrackDimensions() = 0;
    virtual void videoTrackFrameAccepted() = 0;
    // Pauses the engine, and drops the frames app-driven movement asked for.
    virtual void positionPauseEngine() = 0;
    // Whether the stable pause still waits for this correction.
    virtual bool positionPauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const = 0;
    virtual void positionPauseCorrectionSettled(const PauseOperationIdentity& identity,
        const PositionOperationToken& child, double position, std::optional<std::uint64_t> publicationSerial)
        = 0;
};

} // namespace orvan
