#pragma once

#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/State/PlaybackStateOwning.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransitionOutcome.hpp"
#include "Playback/Stepping/FrameStepQueue.hpp"
#include "Playback/Stepping/NeighbouringFrameProviding.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace orvan {

// The queue of single-frame steps of one playback. It makes sure playback is
// stably paused before a step begins, opens one playback transition per step
// through the owner of the playback state, hands the step to the neighbouring
// frame provider and retires it with an outcome. The provider decides when a
// step's frame is proven on screen; this only sequences.
//
// Main thread only. The owner and the provider are held weakly; stale
// completions are recognised by identity and dropped.
class FrameStepping final {
public:
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct WaitingForStablePause {
        std::uint64_t identity;
        bool operator==(const WaitingForStablePause&) const = default;
    };
    struct WaitingForFrame {
        std::uint64_t identity;
        bool operator==(const WaitingForFrame&) const = default;
    };
    using State = std::variant<Ready, WaitingForStablePause, WaitingForFrame>;

    using StablePauseCompletion = std::function<void(bool succeeded)>;
    // Settles playback in a stable pause; the completion may run on any thread.
    using TransitionToStablePaused = std::function<void(StablePauseCompletion)>;
    // Carries a task to a later turn of the main loop.
    using PostToMain = std::function<void(std::function<void()>)>;

    explicit FrameStepping(PostToMain postToMain = {});
    ~FrameStepping();
    FrameStepping(const FrameStepping&) = delete;
    FrameStepping& operator=(const FrameStepping&) = delete;

    void connect(std::weak_ptr<PlaybackStateOwning> playbackStateOwner,
        std::weak_ptr<NeighbouringFrameProviding> neighbouringFrameProvider,
        TransitionToStablePaused transitionToStablePaused);

    // Without a trace source the user-facing state names one.
    void stepToNeighbouringFrame(KeyboardNavigationDirection direction,
        std::optional<PlaybackTracePrecisionSource> traceSource = std::nullopt);
    void cancel() { retireRequest(PlaybackTransitionOutcome::cancelled); }
    // The step in flight's preview becomes the start of tracking.
    void handOffToTracking() { retireRequest(PlaybackTransitionOutcome::handedOffToTracking); }
    bool isWaitingForFrame(std::uint64_t identity) const;
    // The transition watchdog gave up on that step: it fails as the
    // provider's own evidence would have failed it.
    void failRequest(std::uint64_t identity);

    bool hasPendingSteps() const { return isWaitingForFrame() || !queue_.isEmpty(); }
    bool isWaitingForFrame() const { return std::holds_alternative<WaitingForFrame>(state_); }
    bool isWaitingForStablePause() const { return std::holds_alternative<WaitingForStablePause>(state_); }
    const State& state() const { return state_; }
    const FrameStepQueue& queue() const { return queue_; }

    // Called when the queue runs empty at the end of a step sequence.
    std::function<void()> onDrained;

private:
    struct Lifetime {
        FrameStepping* owner;
    };

    void transitionToStablePaused();
    void stablePauseDidFinish(std::uint64_t identity, bool succeeded);
    void startNextQueuedStep();
    // Drops the steps at the front that cannot move from the anchor.
    void discardImmovableSteps(const StablePlaybackAnchor& anchor, const PlaybackStateOwning& owner);
    void requestedFrameDidFinish(std::uint64_t identity, bool succeeded);
    void retireRequest(PlaybackTransitionOutcome outcome);
    void drained();

    PostToMain postToMain_;
    std::weak_ptr<PlaybackStateOwning> playbackStateOwner_;
    std::weak_ptr<NeighbouringFrameProviding> neighbouringFrameProvider_;
    TransitionToStablePaused transitionToStablePausedAction_;
    State state_ = Ready {};
    FrameStepQueue queue_;
    std::uint64_t nextIdentity_ = 0;
    std::shared_ptr<Lifetime> lifetime_;
};

} // namespace orvan
