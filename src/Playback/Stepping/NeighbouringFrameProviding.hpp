#pragma once

#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Stepping/NeighbouringFrameRequest.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace orvan {

// Performs one single-frame step at a time for frame stepping. Held
// non-owning. Main thread.
class NeighbouringFrameProviding {
public:
    using RequestFinished = std::function<void(std::uint64_t identity, bool succeeded)>;

    virtual ~NeighbouringFrameProviding() = default;

    // Called once for every request answered: false at once for a request
    // made while a step is active, false when the step fails, true when it
    // completes. Never for a cancelled step.
    RequestFinished onRequestFinished;

    virtual void request(const NeighbouringFrameRequest& request) = 0;
    // Offered one more step while a step is in flight: true when it has been
    // taken into that step (the step will have moved that much further when
    // it reports), false when the step must stay queued.
    virtual bool extendCachedSequence(KeyboardNavigationDirection direction) = 0;
    // Ends the active step, if any, without reporting it.
    virtual void cancel() = 0;
    // Fails the active step for the reason, as its own evidence would: it is
    // reported false. False when no step was active.
    virtual bool fail(std::string_view reason) = 0;
};

} // namespace orvan
