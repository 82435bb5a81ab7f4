#pragma once

#include "Playback/Movement/AppDriven/AppDrivenMovementFrameProviding.hpp"

#include <memory>

namespace orvan {

class MPVPlaybackCommandWorker;

// Serves app-driven movement's frame requests, each with one proven seek of a
// command worker that serves nothing else. The request in flight, its
// replacement and its cancellation are that worker's current operation, keyed
// by the request id, so the provider keeps no state of its own.
class MPVAppDrivenMovementFrameProvider final : public AppDrivenMovementFrameProviding {
public:
    explicit MPVAppDrivenMovementFrameProvider(std::shared_ptr<MPVPlaybackCommandWorker> commands);

    void request(const AppDrivenMovementFrameRequest& request, AppDrivenMovementFrameStrategy strategy,
        std::uint64_t requestID, bool pausesEngine, std::function<void(MPVSeekResult)> completion) override;
    void cancel(std::uint64_t requestID) override;

private:
    const std::shared_ptr<MPVPlaybackCommandWorker> commands_;
};

} // namespace orvan
