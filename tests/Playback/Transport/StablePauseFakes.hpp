#pragma once

#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"
#include "Playback/Transport/StablePause/StablePauseTransitionHost.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvan::test {

// The playback as the stable pause transition sees it, its host and the
// collaborators it is made with: fixed answers, and every effect written
// down as a line, in the order they happen.
class FakeStablePauseHost final : public StablePauseTransitionHost {
public:
    double stablePauseAuthoritativePosition() override { return authoritativePosition; }
    void stablePauseBeginCorrection(const PauseOperationIdentity& identity, double target,
        const std::optional<MPVDecoderFrameEvidence>& preparedEvidence) override
    {
        corrections.push_back({ identity, target, preparedEvidence });
        calls.push_back("beginCorrection " + std::to_string(target));
    }
    void stablePauseCancelCorrection(const PauseOperationIdentity&) override { calls.push_back("cancelCorrection"); }
    void stablePauseCommitAuthoritativePosition(double position, std::optional<std::uint64_t>) override
    {
        calls.push_back("commit " + std::to_string(position));
    }
    bool stablePauseCompleteTransportHandoff(const TransportOperationToken& token) override
    {
        calls.push_back("completeHandoff #" + std::to_string(token.generation().rawValue()));
        return completeHandoff ? completeHandoff(token) : true;
    }
    void stablePauseBeginTransportAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        double position) override
    {
        calls.push_back("beginSettlement " + std::string(rawValue(reason)) + " " + std::to_string(position));
        if (beginAnchorSettlement) {
            beginAnchorSettlement(reason, position);
        }
    }
    void stablePauseRevokeAppDrivenMovement() override { calls.push_back("revokeAppDriven"); }
    void stablePauseCancelHardwareRestoration() override { calls.push_back("cancelHardwareRestoration"); }
    void stablePausePublishAnchor(const StablePlaybackAnchor& anchor, StablePlaybackAnchorSettlementReason,
        std::optional<std::uint64_t>, const std::optional<TransportOperationToken>&) override
    {
        published.push_back(anchor);
        calls.push_back("publish " + std::to_string(anchor.position));
    }
    void stablePauseDidEstablishAnchor(const StablePlaybackAnchor&, StablePlaybackAnchorSettlementReason) override
    {
        calls.push_back("established");
    }
    void stablePauseSendPendingPositionWork() override { calls.push_back("sendPositionWork"); }

    // The collaborators: the engine's pause and the two readings.
    void setEnginePaused(bool paused) { calls.push_back(std::string("enginePaused ") + (paused ? "yes" : "no")); }

    MediaSessionID mediaSessionID { Uuid::random() };
    double authoritativePosition = 0;
    std::optional<PresentedPlayheadSample> displayedPlayhead {};
    std::function<bool(const TransportOperationToken&)> completeHandoff;
    // Opens the anchor settlement, as the playback does.
    std::function<void(StablePlaybackAnchorSettlementReason, double)> beginAnchorSettlement;

    struct Correction {
        PauseOperationIdentity identity;
        double target;
        std::optional<MPVDecoderFrameEvidence> preparedEvidence;
    };
    std::vector<Correction> corrections;
    std::vector<StablePlaybackAnchor> published;
    std::vector<std::string> calls;
};

} // namespace orvan::test
