#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/StablePlaybackAnchor.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the stable pause transition needs of the playback that owns it, held
// weakly. Its answers may be derived from the playback's whole state, which
// it builds on first use, so none is const.
class StablePauseTransitionHost {
public:
    virtual ~StablePauseTransitionHost() = default;

    // The position the player treats as authoritative now; the decoder
    // pipeline lineage recorded with it is the core's.
    virtual double authoritativePosition() = 0;
    virtual void beginCorrection(const PauseOperationIdentity& identity, double target,
        const std::optional<MPVDecoderFrameEvidence>& preparedEvidence)
        = 0;
    virtual void cancelCorrection(const PauseOperationIdentity& identity) = 0;
    virtual void commitAuthoritativePosition(double position, std::optional<std::uint64_t> lineageID) = 0;
    // Completes the paused destination of that handoff; false when it no
    // longer applies.
    virtual bool completeTransportHandoff(const TransportOperationToken& token) = 0;
    virtual void beginTransportAnchorSettlement(StablePlaybackAnchorSettlementReason reason, double position) = 0;
    virtual void revokeAppDrivenMovement() = 0;
    virtual void cancelHardwareRestoration() = 0;
    virtual void publishAnchor(const StablePlaybackAnchor& anchor, StablePlaybackAnchorSettlementReason reason,
        std::optional<std::uint64_t> lineageID, const std::optional<TransportOperationToken>& pauseToken)
        = 0;
    // After the anchor was published and its waiters resumed.
    virtual void didEstablishAnchor(const StablePlaybackAnchor& anchor, StablePlaybackAnchorSettlementReason reason)
        = 0;
    virtual void sendPendingPositionWork() = 0;
};

} // namespace orvan
