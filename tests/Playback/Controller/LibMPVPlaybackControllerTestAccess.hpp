#pragma once

#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/PlaybackObservationPublisher.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

namespace orvan {

// What the media load and the renderer's activation would have done when a
// test drives the engine itself: the state's media, what the user sees, and
// the main view rendering whenever the engine has a frame (without that the
// engine stops at its first picture and every synchronous read waits).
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
    // A fake engine's handle, as start-up would have left it on the command
    // worker. The other workers stay detached, so no private-client command
    // runs, and the refresh is stopped: the test alone drives the controller.
    static void attachScriptedEngine(LibMPVPlaybackController& controller, mpv_handle* handle)
    {
        controller.engine().attachScripted(handle);
        controller.observationPublisher().stopRefresh();
    }
    // Where a paused load of the file stands once the engine loaded it.
    static void pretendLoaded(LibMPVPlaybackController& controller, const std::filesystem::path& url,
        double position, MediaKind kind)
    {
        controller.mediaLoad().begin(url, true, 0, false);
        controller.resetForLoad(position, true);
        auto& state = controller.core().editState();
        state.url = url;
        state.position = position;
        state.mediaKind = kind;
        controller.mediaLoad().acceptedFileLoaded(url);
    }
};

} // namespace orvan
