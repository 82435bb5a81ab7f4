/*
 * Logs rendering and view calls and draws nothing. The two calls that take a callback answer it
 * before returning, so code waiting for a first frame or a frame copy goes on without an event
 * loop.
 */
#include "FakePlaybackViews.hpp"

#include <QImage>

namespace orvan::test {

void FakePlaybackViews::activateVideoRenderer() { record("activateVideoRenderer()"); }

// The text names the argument to tell this overload from the plain one, even if the function
// passed is empty.
void FakePlaybackViews::activateVideoRenderer(std::function<void()> onFirstFramePublished)
{
    record("activateVideoRenderer(onFirstFramePublished:)");
    if (onFirstFramePublished) {
        onFirstFramePublished();
    }
}

void FakePlaybackViews::presentPreparedVideoFrame() { record("presentPreparedVideoFrame()"); }

void FakePlaybackViews::setProjectionRenderingEnabled(bool enabled)
{
    record("setProjectionRenderingEnabled(" + describe(enabled) + ")");
}

void FakePlaybackViews::setColorProfileEnabled(bool enabled)
{
    record("setColorProfileEnabled(" + describe(enabled) + ")");
}

void FakePlaybackViews::setControlsBackdrop(double alpha) { record("setControlsBackdrop(alpha: " + describe(alpha) + ")"); }

void FakePlaybackViews::copyCurrentVideoFrame(VideoFrameCompletion completion)
{
    record("copyCurrentVideoFrame()");
    if (completion) {
        // Reports that no frame is available, so callers take their path for a missing picture.
        completion(std::nullopt);
    }
}

void FakePlaybackViews::refreshPlayheadPresentation() { record("refreshPlayheadPresentation()"); }

void FakePlaybackViews::playheadPresented(const PresentedPlayheadSample& sample)
{
    // Only the sample's position is logged; other differences between samples do not show.
    record("playheadPresented(" + describe(sample.position) + ")");
}

} // namespace orvan::test
