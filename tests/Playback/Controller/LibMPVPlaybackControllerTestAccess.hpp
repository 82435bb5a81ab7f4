#pragma once

#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

namespace orvan {

// What tests read of the controller that no owner offers yet.
struct LibMPVPlaybackControllerTestAccess {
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
};

} // namespace orvan
