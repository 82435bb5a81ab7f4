#include "Playback/Movement/AppDriven/EngineFrames/MPVAppDrivenMovementFrameProvider.hpp"

#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"

#include <utility>

namespace orvan {

namespace {

// The caller's completion runs on a main-loop turn of its own, whatever turn
// the worker's result arrives on.
MPVPlaybackCommanding::SeekCompletion onLaterMainTurn(std::function<void(MPVSeekResult)> completion)
{
    return [completion = std::move(completion)](MPVSeekResult result) {
        MainThread::post([completion, result = std::move(result)] {
            if (completion)
                completion(result);
        });
    };
}

} // namespace

MPVAppDrivenMovementFrameProvider::MPVAppDrivenMovementFrameProvider(std::shared_ptr<MPVPlaybackCommandWorker> commands)
    : commands_(std::move(commands))
{
}

void MPVAppDrivenMovementFrameProvider::request(const AppDrivenMovementFrameRequest& request,
    AppDrivenMovementFrameStrategy strategy, std::uint64_t requestID, bool pausesEngine,
    std::function<void(MPVSeekResult)> completion)
{
    using Strategy = AppDrivenMovementFrameStrategy;
    switch (strategy) {
    case Strategy::keyframeSeek:
    case Strategy::forwardFragment: // no fragment path of its own: a keyframe seek
    case Strategy::exactSeek: {
        const bool accurate = strategy == Strategy::exactSeek;
        if (pausesEngine)
            commands_->seekWithEvidence(requestID, request.target, accurate, true, onLaterMainTurn(std::move(completion)));
        else
            commands_->seekRunningPreview(requestID, request.target, accurate, onLaterMainTurn(std::move(completion)));
        return;
    }
    case Strategy::decodedPreview:
        // Always an exact seek of a paused engine, whatever the caller asks.
        commands_->seekRetirablePreview(requestID, request.target, onLaterMainTurn(std::move(completion)));
        return;
    case Strategy::retainedCandidate:
    case Strategy::wait:
    case Strategy::drop:
        break;
    }
    // Nothing goes to the engine, and the request in flight, if any, stays.
    if (completion)
        completion(MPVSeekResult::failed());
}

void MPVAppDrivenMovementFrameProvider::cancel(std::uint64_t requestID)
{
    commands_->cancel(requestID);
}

} // namespace orvan
