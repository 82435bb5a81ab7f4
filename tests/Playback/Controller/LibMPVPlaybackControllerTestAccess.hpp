#pragma once

#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Rendering/MPVRenderView.hpp"

namespace orvan {

// What the media load and the renderer's activation would have done when a
// test drives the engine itself: the state's media, what the user sees, and
// the main view rendering whenever the engine has a frame (without that the
// engine stops at its first picture and every synchronous read waits).
struct LibMPVPlaybackControllerTestAccess {
    static PlaybackState& state(LibMPVPlaybackController& controller) { return controller.state_; }
    static UserFacingPlaybackState& userFacingPlaybackState(LibMPVPlaybackController& controller)
    {
        return controller.userFacingPlaybackState_;
    }
    static void consumeEvents(LibMPVPlaybackController& controller, const std::vector<MPVEventSnapshot>& events)
    {
        controller.consumeEvents(events);
    }
    // The transition in force and the watchdog that the refresh feeds.
    static std::optional<PlaybackTransitionOwnership> currentTransitionOwnership(LibMPVPlaybackController& controller)
    {
        return controller.currentTransitionOwnership();
    }
    static void auditTransitionLifecycle(LibMPVPlaybackController& controller)
    {
        controller.auditTransitionLifecycle();
    }
    static const PlaybackTransitionLifecycle& transitionLifecycle(LibMPVPlaybackController& controller)
    {
        return controller.transitionLifecycle_;
    }
    static bool forcesPausedState(LibMPVPlaybackController& controller)
    {
        return controller.forcePausedStateDuringTransition_;
    }
    static std::optional<bool>& lastObservedEnginePaused(LibMPVPlaybackController& controller)
    {
        return controller.lastObservedEnginePaused_;
    }
    // The view must outlive the controller's engine.
    static void renderOnDemand(LibMPVPlaybackController& controller)
    {
        auto* pipeline = controller.renderView_.framePipeline();
        controller.renderUpdateBridge_->setOnRenderDemand(
            [pipeline, context = controller.renderContext_] { pipeline->requestRender(context); });
    }
};

} // namespace orvan
