#pragma once

#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"
#include "Playback/Model/ColorProfileDiagnostics.hpp"
#include "Playback/Model/Control/Interface/PlaybackPlayheadPresentation.hpp"
#include "Playback/Movement/PresentedPlayheadSample.hpp"

#include <functional>
#include <optional>

class QImage;
class QWidget;

namespace orvan {

// The views role of a playback: its views and the pictures in them, the
// playhead as the views draw it, and the diagnostics they show. Main thread
// only; see PlaybackControlling for the whole interface.
class PlaybackViewsControlling {
public:
    using VideoFrameCompletion = std::function<void(std::optional<QImage>)>;

    virtual ~PlaybackViewsControlling() = default;

    // Non-owning; the playback keeps its views.
    virtual QWidget* videoView() const = 0;
    // Null when there is no projection view.
    virtual QWidget* projectionVideoView() const = 0;

    virtual void activateVideoRenderer() = 0;
    virtual void activateVideoRenderer(std::function<void()> onFirstFramePublished) = 0;
    virtual void presentPreparedVideoFrame() = 0;
    virtual void setProjectionRenderingEnabled(bool enabled) = 0;
    virtual void setColorProfileEnabled(bool enabled) = 0;
    virtual void setControlsBackdrop(double alpha) = 0;
    virtual ColorProfileDiagnostics colorProfileDiagnostics() const = 0;
    virtual void copyCurrentVideoFrame(VideoFrameCompletion completion) = 0;

    virtual std::optional<PlaybackPlayheadPresentation> playheadPresentation() const = 0;
    virtual void refreshPlayheadPresentation() = 0;
    virtual void playheadPresented(const PresentedPlayheadSample& sample) = 0;

    virtual PlaybackDiagnosticsSnapshot playbackDiagnosticsSnapshot() const = 0;
};

} // namespace orvan
