// Cached neighbouring frames shown at once from the renderer's scrub cache,
// and further steps absorbed into the step in flight: the native steps they
// owe run one after another behind the cached pictures.
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"

#include <algorithm>

namespace orvan {

bool MPVNeighbouringFrameProvider::presentNeighbour(const FrameStepPreviewRequest& request)
{
    const std::uint64_t generation = operationGeneration_;
    if (!onPreviewNeighbour)
        return false;
    auto frame = onPreviewNeighbour(request);
    if (!frame || generation != operationGeneration_)
        return false;
    preview_ = std::move(frame);
    playInterval(request.origin, preview_->position(), request.identity);
    return true;
}

bool MPVNeighbouringFrameProvider::extendCachedSequence(KeyboardNavigationDirection direction)
{
    // Only a step whose own neighbour was shown can absorb more.
    if (!preview_)
        return false;
    const PendingStep* active = stepInFlight_ ? &*stepInFlight_ : stepAwaitingDraw_ ? &stepAwaitingDraw_->step
                                                                                    : nullptr;
    if (!active)
        return false;
    const std::uint64_t generation = operationGeneration_;
    const bool shown = presentNeighbour({
        .identity = active->clientRequestID,
        .mediaSessionID = active->mediaSessionID,
        .direction = direction,
        .origin = preview_->position(),
        .heldSerial = stepAwaitingDraw_ ? stepAwaitingDraw_->candidate.serial : preview_->serial,
    });
    if (!shown)
        return generation != operationGeneration_;
    if (generation != operationGeneration_)
        return true;
    catchUp_.push_back(direction);
    if (stepAwaitingDraw_) {
        if (const auto stopped = NeighbouringFrameEvidence::stoppedPosition(stepAwaitingDraw_->step))
            advanceNativeSequence(stepAwaitingDraw_->step, *stopped, stepAwaitingDraw_->candidate.serial);
    }
    return true;
}

void MPVNeighbouringFrameProvider::advanceNativeSequence(
    const PendingStep& afterStep, double position, std::uint64_t serial)
{
    const PendingStep after = afterStep;
    PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.intermediateStepCaptured", [&] {
        return PlaybackTraceEvent {
            .operationID = after.operationID,
            .position = position,
            .publicationSerial = serial,
            .payload = { { "remainingSteps", static_cast<std::int64_t>(catchUp_.size()) } },
        };
    });
    const auto direction = catchUp_.front();
    catchUp_.erase(catchUp_.begin());
    // The hold, the shown preview and the step audio stay as they are.
    stepInFlight_.reset();
    stepAwaitingDraw_.reset();
    const std::uint64_t baseline = std::max(serial, pipelineLatestSerial());
    replaceOperation([&](std::uint64_t generation) {
        issueStep(generation, direction, after.clientRequestID, position, after.mediaSessionID, after.ordinarySpeed,
            baseline);
    });
}

} // namespace orvan
