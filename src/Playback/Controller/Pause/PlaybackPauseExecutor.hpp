#pragma once

#include "Playback/Model/Identities/PauseOperationIdentity.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/StablePlaybackAnchorSettlementReason.hpp"
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"
#include "Playback/Transport/StablePause/StablePauseTransitionHost.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvan {

class EngineDrivenMovement;
class MainViewPresentation;
class PlaybackCore;
class PlaybackPauseHost;

// The stable pause's host: what the pause reads of the playback and does to
// it, every anchor settlement the playback opens, and the publication of
// every anchor established, checked against the frame actually drawn.
//
// Main thread only. The stable pause holds it weakly, for as long as its
// host lives; the host owns it.
class PlaybackPauseExecutor final : public StablePauseTransitionHost {
public:
    struct Collaborators {
        // The owner, alive when the executor is made.
        std::weak_ptr<PlaybackPauseHost> host;
        PlaybackCore& core;
        std::shared_ptr<StablePauseTransition> stablePause;
        std::shared_ptr<MainViewPresentation> presentation;
        std::shared_ptr<EngineDrivenMovement> engineDrivenMovement;
    };

    // Wires the stable pause to this executor and to the main view.
    explicit PlaybackPauseExecutor(Collaborators collaborators);
    PlaybackPauseExecutor(const PlaybackPauseExecutor&) = delete;
    PlaybackPauseExecutor& operator=(const PlaybackPauseExecutor&) = delete;

    // Pause corrections, run by the position operations.
    // Whether the stable pause still waits for this correction: the pause it
    // belongs to is being settled, and its handoff still heads for a pause.
    bool pauseCorrectionIsCurrent(const PauseOperationIdentity& identity) const;
    void pauseCorrectionSettled(const PauseOperationIdentity& identity, const PositionOperationToken& child,
        double position, std::optional<std::uint64_t> publicationSerial);

    // Every settlement the playback opens goes through here, so each is
    // traced with where the playback stands.
    StablePauseTransition::Pending beginStableAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        std::optional<double> proposedPosition);

private:
    using Reason = StablePlaybackAnchorSettlementReason;

    // The stable pause's host.
    double authoritativePosition() override;
    void beginCorrection(const PauseOperationIdentity& identity, double target,
        const std::optional<MPVDecoderFrameEvidence>& preparedEvidence) override;
    void cancelCorrection(const PauseOperationIdentity& identity) override;
    void commitAuthoritativePosition(double position, std::optional<std::uint64_t> lineageID) override;
    bool completeTransportHandoff(const TransportOperationToken& token) override;
    void beginTransportAnchorSettlement(Reason reason, double position) override;
    void revokeAppDrivenMovement() override;
    void cancelHardwareRestoration() override;
    void publishAnchor(const StablePlaybackAnchor& anchor, Reason reason, std::optional<std::uint64_t> lineageID,
        const std::optional<TransportOperationToken>& pauseToken) override;
    void didEstablishAnchor(const StablePlaybackAnchor& anchor, Reason reason) override;
    void sendPendingPositionWork() override;

    void wireStablePause(const std::shared_ptr<EngineDrivenMovement>& engineDrivenMovement);
    // Records whether a paused anchor is the frame actually on screen.
    void assertStablePausedAnchorIfApplicable(const StablePlaybackAnchor& anchor);

    // The callbacks' hold: the host's lifetime, this executor's address.
    std::weak_ptr<PlaybackPauseExecutor> callbackHold_;
    // Valid while the host lives: the host owns the executor.
    PlaybackPauseHost& host_;
    PlaybackCore& core_;
    std::shared_ptr<StablePauseTransition> stablePause_;
    std::shared_ptr<MainViewPresentation> presentation_;
};

} // namespace orvan
