/*
 * Writes each effect of a stable pause transition down as text in one shared list, so a test can
 * compare the whole order of events at once. Corrections and published anchors are also kept as
 * full values, since their lines carry only a position. Two effects pass on to optional hooks,
 * through which a test can link a transport session or lead control back into the transition.
 */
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
    // Reading the position leaves no line, so the number of reads never changes an expected
    // sequence.
    double authoritativePosition() override { return authoritative; }
    void beginCorrection(const PauseOperationIdentity& identity, double target,
        const std::optional<MPVDecoderFrameEvidence>& preparedEvidence) override
    {
        corrections.push_back({ identity, target, preparedEvidence });
        calls.push_back("beginCorrection " + std::to_string(target));
    }
    void cancelCorrection(const PauseOperationIdentity&) override { calls.push_back("cancelCorrection"); }
    void commitAuthoritativePosition(double position, std::optional<std::uint64_t>) override
    {
        calls.push_back("commit " + std::to_string(position));
    }
    bool completeTransportHandoff(const TransportOperationToken& token) override
    {
        // Written before the hook runs, so whatever the hook sets off is listed after this line.
        // With no hook the handoff counts as completed.
        calls.push_back("completeHandoff #" + std::to_string(token.generation().rawValue()));
        return completeHandoff ? completeHandoff(token) : true;
    }
    void beginTransportAnchorSettlement(StablePlaybackAnchorSettlementReason reason,
        double position) override
    {
        calls.push_back("beginSettlement " + std::string(rawValue(reason)) + " " + std::to_string(position));
        // The hook may call back into the transition, which can reach this host again; those
        // nested calls then follow the settlement's own line.
        if (beginAnchorSettlement) {
            beginAnchorSettlement(reason, position);
        }
    }
    void revokeAppDrivenMovement() override { calls.push_back("revokeAppDriven"); }
    void cancelHardwareRestoration() override { calls.push_back("cancelHardwareRestoration"); }
    void publishAnchor(const StablePlaybackAnchor& anchor, StablePlaybackAnchorSettlementReason,
        std::optional<std::uint64_t>, const std::optional<TransportOperationToken>&) override
    {
        published.push_back(anchor);
        calls.push_back("publish " + std::to_string(anchor.position));
    }
    void didEstablishAnchor(const StablePlaybackAnchor&, StablePlaybackAnchorSettlementReason) override
    {
        calls.push_back("established");
    }
    void sendPendingPositionWork() override { calls.push_back("sendPositionWork"); }

    // The collaborators: the engine's pause and the two readings.
    void setEnginePaused(bool paused) { calls.push_back(std::string("enginePaused ") + (paused ? "yes" : "no")); }

    // Must equal the session's ID when a session is linked; PauseWalk overwrites this random one
    // for that reason.
    MediaSessionID mediaSessionID { Uuid::random() };
    double authoritative = 0;
    // Empty until a test sets it, which stands for no displayed playhead.
    std::optional<PresentedPlayheadSample> displayedPlayhead {};
    std::function<bool(const TransportOperationToken&)> completeHandoff;
    // Opens the anchor settlement, as the playback does.
    std::function<void(StablePlaybackAnchorSettlementReason, double)> beginAnchorSettlement;

    struct Correction {
        // The text line holds only the target, so identity and evidence can be checked only here.
        PauseOperationIdentity identity;
        double target;
        std::optional<MPVDecoderFrameEvidence> preparedEvidence;
    };
    std::vector<Correction> corrections;
    std::vector<StablePlaybackAnchor> published;
    std::vector<std::string> calls;
};

} // namespace orvan::test
