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

private:
    QPointer<QWidget> view_;
};

} // namespace orvan::test
