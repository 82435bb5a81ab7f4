#pragma once

#include "Playback/Transport/StablePauseTransitionHost.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvan::test {

// The playback as the stable pause transition sees it: fixed answers, and
// every effect written down as a line.
class FakeStablePauseHost final : public StablePauseTransitionHost {
public:
    bool stablePauseHasVideo() const override { return hasVideo; }
    MediaSessionID stablePauseMediaSessionID() const override { return mediaSessionID; }
    double stablePauseAuthoritativePosition() const override { return authoritativePosition; }
    std::optional<std::uint64_t> stablePauseAuthoritativePositionLineageID() const override
    {
        return authoritativeLineageID;
    }
    double stablePausePreferredSpeed() const override { return preferredSpeed; }
    double stablePauseDuration() const override { return duration; }
    std::optional<PresentedPlayheadSample> stablePauseDisplayedPlayhead() const override { return displayedPlayhead; }
    void stablePauseBeginCorrection(const PauseOperationIdentity& identity, double target,
        const std::optional<MPVDecoderFrameEvidence>&) override
    {
        corrections.push_back({ identity, target });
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
    void stablePauseBeginTransportAnchorSettlement(StablePlaybackAnchorSettlementReason, double) override { }
    void stablePauseRevokeAppDrivenMovement() override { }
    void stablePauseSetEnginePaused(bool) override { }
    void stablePauseCancelHardwareRestoration() override { }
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

    bool hasVideo = true;
    MediaSessionID mediaSessionID { Uuid::random() };
    double authoritativePosition = 0;
    std::optional<std::uint64_t> authoritativeLineageID {};
    double preferredSpeed = 1;
    double duration = 60;
    std::optional<PresentedPlayheadSample> displayedPlayhead {};
    std::function<bool(const TransportOperationToken&)> completeHandoff;

    struct Correction {
        PauseOperationIdentity identity;
        double target;
    };
    std::vector<Correction> corrections;
    std::vector<StablePlaybackAnchor> published;
    std::vector<std::string> calls;
};

} // namespace orvan::test
