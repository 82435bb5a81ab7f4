#pragma once

#include "FakePlaybackRecord.hpp"
#include "Playback/Model/Control/Interface/PlaybackViewsControlling.hpp"

namespace orvan::test {

// The views role of a playback, recording every operation it receives
// (reads are not recorded). It has no views; an activation's first frame
// and a frame copy (without a picture) complete at once.
class FakePlaybackViews : public virtual PlaybackViewsControlling, public virtual FakePlaybackRecord {
public:
    explicit FakePlaybackViews(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : FakePlaybackRecord(std::move(log))
    {
    }

    QWidget* videoView() const override { return nullptr; }
    QWidget* projectionVideoView() const override { return nullptr; }
    void activateVideoRenderer() override;
    void activateVideoRenderer(std::function<void()> onFirstFramePublished) override;
    void presentPreparedVideoFrame() override;
    void setProjectionRenderingEnabled(bool enabled) override;
    void setColorProfileEnabled(bool enabled) override;
    void setControlsBackdrop(double alpha) override;
    ColorProfileDiagnostics colorProfileDiagnostics() const override { return values.colorProfileDiagnostics; }
    void copyCurrentVideoFrame(VideoFrameCompletion completion) override;

    std::optional<PlaybackPlayheadPresentation> playheadPresentation() const override
    {
        return values.playheadPresentation;
    }
    void refreshPlayheadPresentation() override;
    void playheadPresented(const PresentedPlayheadSample& sample) override;

    PlaybackDiagnosticsSnapshot playbackDiagnosticsSnapshot() const override { return values.diagnosticsSnapshot; }
};

} // namespace orvan::test
