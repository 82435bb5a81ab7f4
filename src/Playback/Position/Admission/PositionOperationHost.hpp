#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Positioning/ApproximateSeekResolution.hpp"
#include "Playback/Model/Positioning/CommittedScrubResult.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"
#include "Playback/Position/Admission/PositionOperationIdentity.hpp"
#include "Playback/Transport/PlaybackTransportFamily.hpp"
#include "Playback/Transport/PlaybackTransportState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the position operations need of the playback that owns them (the
// engine controller), held weakly.
class PositionOperationHost {
public:
    virtual ~PositionOperationHost() = default;

    virtual PlaybackTransportState positionTransportState() const = 0;
    // Where the transport is heading: a handoff's destination, else its mode.
    virtual PlaybackTransportFamily positionDesiredTransportFamily() const = 0;
    virtual MediaSessionID positionMediaSessionID() const = 0;
    virtual double positionNavigationPosition() const = 0;
    virtual double positionAuthoritativePosition() const = 0;
    virtual bool positionHasPendingStableAnchorSettlement() const = 0;
    // False only while a decoder-recovery reload of the media still loads.
    virtual bool positionNativeSubmissionsAreReady() const { return true; }
    // A decoder-recovery reload has loaded video but not its first frame.
    virtual bool positionRequiresRecoveryFrame() const { return false; }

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
    // An anchor exactly there, with the transport stable paused.
    virtual bool positionHasStablePausedAnchor(double position) const = 0;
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
    virtual void positionPauseEngine() = 0;
    // Whether the stable pause still waits for this correction.
    virtual bool positionPauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const = 0;
    virtual void positionPauseCorrectionSettled(const PauseOperationIdentity& identity,
        const PositionOperationToken& child, double position, std::optional<std::uint64_t> publicationSerial)
        = 0;
};

} // namespace orvan
