#pragma once

#include <cstdint>
#include <string>

namespace orvan {

// A paused decoder pipeline kept so that the next engine-driven start can
// play on from it without a seek, with what has been seen of it since.
struct PreservedEngineDrivenPipeline {
    std::uint64_t lineageID = 0;
    double engineAnchor = 0; // engine position at which it was paused
    std::string decoderConfiguration {};
    bool anchorWasObservedWhilePaused = false;
    bool hasKnownDivergence = false;

    // Each paused engine position either confirms the anchor or marks the
    // pipeline divergent. Neither flag is ever cleared: a pipeline that once
    // showed another position stays unfit for continuation.
    void observePausedEnginePosition(double position);

    bool operator==(const PreservedEngineDrivenPipeline&) const = default;
};

} // namespace orvan
