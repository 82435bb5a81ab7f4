#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementFrameRequest.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace orvan {

// The single request slot of app-driven movement. There is no backlog: a
// caller that finds the slot busy computes a fresh target once it is free,
// so the newest target always wins.
class AppDrivenMovementFrameRequestQueue {
public:
    // Starts the request when the slot is free and returns it; absent when
    // a request is already in flight.
    std::optional<AppDrivenMovementFrameRequest> beginNext(
        std::uint64_t requestID, const AppDrivenMovementFrameRequest& latest);
    // The engine proved where it settled for the request awaiting that.
    bool settled(std::uint64_t requestID, const MPVDecoderFrameEvidence& evidence);
    // Frees the slot from either busy phase, settled or not (a deadline or
    // a failure ends a request before it settles).
    void complete(std::uint64_t requestID);
    void cancel();

    std::optional<AppDrivenMovementFrameRequest> inFlightValue() const;
    std::optional<std::uint64_t> inFlightRequestID() const;
    // Only once the request has settled.
    std::optional<MPVDecoderFrameEvidence> evidence() const;

private:
    struct Idle { };
    struct AwaitingSettlement {
        std::uint64_t requestID = 0;
        AppDrivenMovementFrameRequest request;
    };
    struct ProducingFrame {
        std::uint64_t requestID = 0;
        AppDrivenMovementFrameRequest request;
        MPVDecoderFrameEvidence evidence;
    };

    std::variant<Idle, AwaitingSettlement, ProducingFrame> phase_;
};

} // namespace orvan
