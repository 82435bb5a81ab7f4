#pragma once

#include "Playback/Model/Identities/PreviewOperationToken.hpp"

#include <optional>

namespace orvan {

// One request of app-driven movement for a frame at a logical target.
struct AppDrivenMovementFrameRequest {
    // Present only for a request served by the engine's scrub-cache decoder.
    struct Decode {
        double frameInterval = 0; // seconds per frame of the scrub cache
        double beganAt = 0; // clock time the request was made
        bool operator==(const Decode&) const = default;
    };

    PreviewOperationToken token;
    double target = 0; // media seconds
    std::optional<Decode> decode {};

    bool operator==(const AppDrivenMovementFrameRequest&) const = default;
};

// How one frame request is produced. The engine serves the first four (a
// keyframe seek, an exact seek, a forward fragment served as a keyframe
// seek, a retirable exact seek that leaves the engine paused); the last
// three send nothing.
enum class AppDrivenMovementFrameStrategy {
    keyframeSeek,
    exactSeek,
    forwardFragment,
    decodedPreview,
    retainedCandidate,
    wait,
    drop,
};

// What the choice of a strategy depends on.
struct AppDrivenMovementFrameStrategyInputs {
    double rate = 0;
    double targetDistance = 0; // |new target - previous target|, 0 for the first request
    bool hasRetainedCandidate = false;
    bool allowsLocalFragment = true;
    int recentFailureCount = 0;
    bool allowsDecodedPreview = false;
    bool operator==(const AppDrivenMovementFrameStrategyInputs&) const = default;
};

// The first rule that applies wins; never yields wait or drop. A rate that
// is not a number counts as forward.
AppDrivenMovementFrameStrategy chooseAppDrivenMovementFrameStrategy(const AppDrivenMovementFrameStrategyInputs& inputs);

} // namespace orvan
