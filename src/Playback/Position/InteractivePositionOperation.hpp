#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/Model/Anchors/PausedEngineSettlement.hpp"
#include "Playback/Model/Identities/LatestAsyncValueQueue.hpp"
#include "Playback/Model/Positioning/ApproximateSeekPolicy.hpp"
#include "Playback/Position/ScrubPositionSession.hpp"

#include <optional>

namespace orvan {

// One request of a scrub: its target, how approximate the answer may be,
// and when it went in flight.
struct InteractiveSeekRequest {
    double target = 0; // seconds
    ApproximateSeekPolicy policy = ApproximateSeekPolicy::exactWithIntermediaryFrames();
    double beganAt = 0; // seconds of the operations' clock

    // The exact frame of the target, nothing shown on the way.
    static InteractiveSeekRequest exact(double target)
    {
        return { target, ApproximateSeekPolicy::exactWithoutIntermediaryFrames(), 0 };
    }

    bool operator==(const InteractiveSeekRequest&) const = default;
};

// The exact frame prepared for the final target of a scrub.
struct PreparedPositionResult {
    double position = 0;
    MPVDecoderFrameEvidence evidence;

    bool operator==(const PreparedPositionResult&) const = default;
};

// The running scrub: at most one request in flight and the latest pending.
struct InteractivePositionOperation {
    ScrubPositionSession session;
    LatestAsyncValueQueue<InteractiveSeekRequest> seekUpdates {};
    PausedEngineSettlement pausedEngineSettlement {};
    std::optional<PreparedPositionResult> prepared {};

    // Nothing in flight and nothing pending.
    bool isIdle() const { return !seekUpdates.inFlightRequestID && !seekUpdates.pendingValue; }
    // The prepared position while its decoder evidence is still current.
    std::optional<double> preparedTarget() const;
    // Whether a publication belongs to the scrub's current work: the request
    // in flight, or, once the input has ended with nothing in flight or
    // pending, the exact frame prepared for the final target.
    bool acceptsPublication(const PositionPublicationProvenance& provenance) const;
    // Whether keyframes on the way to the target may be shown.
    bool allowsIntermediaryKeyframes() const;
    // The request that accepts a keyframe at that position, that long after
    // it went in flight; none when no request may.
    std::optional<InteractiveSeekRequest> requestAcceptingKeyframe(double position, double elapsed) const;

    bool operator==(const InteractivePositionOperation&) const = default;
};

} // namespace orvan
