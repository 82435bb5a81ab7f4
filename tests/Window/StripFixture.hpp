#pragma once

// The control strip, 800 wide and 60 high, along the bottom of an 800×600
// root view, on the manual clock and a fake frame clock.
#include "FakeDisplayLink.hpp"
#include "ManualScheduler.hpp"
#include "PolicyOverride.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace orvan::test {

inline PlaybackState media(double position, double duration, const char* file = "/media/clip.mp4")
{
    PlaybackState state;
    state.url = file;
    state.mediaKind = MediaKind::video;
    state.position = position;
    state.duration = duration;
    return state;
}

class StripFixture : public WithPolicy {
protected:
    StripFixture()
    {
        root.resize(800, 600);
        strip = new ControlsView(scheduler, frameClock, &root);
        strip->setGeometry(0, 540, 800, 60);
        strip->onBackdropAlphaChanged = [this](double alpha) { alphas.push_back(alpha); };
        strip->onPlayheadPresented = [this](const PresentedPlayheadSample& sample) { samples.push_back(sample); };
    }
    void showWindow()
    {
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    // The playhead widget's disc centre in the root view.
    QPointF dotCentre() const { return QPointF(strip->playheadView()->pos()) + strip->playheadView()->centre(); }

    ManualScheduler scheduler;
    FakeDisplayLink frameClock;
    QWidget root;
    ControlsView* strip;
    std::vector<double> alphas;
    std::vector<PresentedPlayheadSample> samples;
};

} // namespace orvan::test
