#pragma once

#include "FakePlaybackControlling.hpp"

#include <QPointer>
#include <QWidget>

namespace orvan::test {

// A fake playback with a video view of its own, as the engine's has.
class PlaybackWithViews final : public FakePlaybackControlling {
public:
    PlaybackWithViews()
        : view_(new QWidget)
    {
    }
    ~PlaybackWithViews() override { delete view_.data(); }
    QWidget* videoView() const override { return view_; }
    // None unless a test gives one, and keeps it.
    QWidget* projectionVideoView() const override { return projectionView; }

    QPointer<QWidget> projectionView;

private:
    QPointer<QWidget> view_;
};

} // namespace orvan::test
