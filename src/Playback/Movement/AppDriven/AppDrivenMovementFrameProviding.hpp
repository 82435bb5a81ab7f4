#pragma once

#include "Playback/Engine/Commands/Seeking/MPVSeekResult.hpp"
#include "Playback/Movement/AppDriven/AppDrivenMovementFrameRequest.hpp"

#include <cstdint>
#include <functional>

namespace orvan {

// How app-driven movement asks the engine for its frames. At most one
// request is in flight: a new one supersedes the previous, whose
// completion then reports failed unless its seek had already settled.
class AppDrivenMovementFrameProviding {
public:
    virtual ~AppDrivenMovementFrameProviding() = default;

    // The completion runs once, on the main thread. Strategies that send
    // nothing to the engine complete as failed before request() returns;
    // every other completes later, never inside request().
    virtual void request(const AppDrivenMovementFrameRequest& request, AppDrivenMovementFrameStrategy strategy,
        std::uint64_t requestID, bool pausesEngine, std::function<void(MPVSeekResult)> completion)
        = 0;
    // Ends the request of that id when it is still the one in flight.
    virtual void cancel(std::uint64_t requestID) = 0;
};

} // namespace orvan
