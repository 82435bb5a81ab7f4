#pragma once

#include "Platform/Uuid.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Commands/Receipts/MPVCommandBoundaryReceipt.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// One command on a private engine client with its receipt. The private-client
// wait feeds it the client's events on the decoder queue; when its evidence
// is lost the decoder execution domain keeps it, and its client, until the
// next media boundary. Shared through std::shared_ptr.
class MPVNativeCommandBoundary final {
public:
    // The reply text by which the engine framework supersedes one of its seeks.
    static constexpr const char* retirementReply = "orvan-seek-retired";

    MPVNativeCommandBoundary(mpv_handle* client, std::uint64_t requestID, bool seek, bool acceptsRetirement);

    const Uuid& identity() const { return identity_; }
    mpv_handle* client() const { return client_; }
    std::uint64_t requestID() const { return requestID_; }
    bool acceptsRetirement() const { return acceptsRetirement_; }
    const MPVCommandBoundaryReceipt& receipt() const { return receipt_; }
    std::optional<double> scrubGoalInReply() const { return scrubGoalInReply_; }

    std::optional<bool> result() const { return receipt_.result(); }
    bool hasLostEvidence() const { return receipt_.hasLostEvidence(); }
    bool awaitsRestartAfterFailure() const { return receipt_.awaitsRestartAfterFailure(); }
    std::optional<MPVCommandBoundaryReceipt::RecoveryReason> recoveryReason() const { return receipt_.recoveryReason(); }
    // The goal the engine reported decoding, once the command has succeeded.
    std::optional<double> confirmedScrubGoal() const;

    void observe(const MPVCommandBoundaryReceipt::Event& event) { receipt_.observe(event); }
    // Applies one event of the private client; true exactly when it retired
    // the command.
    bool observe(const mpv_event& event);

private:
    const Uuid identity_;
    mpv_handle* const client_;
    const std::uint64_t requestID_;
    const bool acceptsRetirement_;
    MPVCommandBoundaryReceipt receipt_;
    std::optional<double> scrubGoalInReply_;
};

} // namespace orvan
