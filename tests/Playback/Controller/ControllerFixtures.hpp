#pragma once

#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Rendering/MPVRenderView.hpp"

#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "FakeMPVClientAPI.hpp"
#include "LiveViewRenderContext.hpp"

#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace orvan::test {

// A controller whose engine could not be made: only the playback's own
// state matters.
class ControllerWithoutEngine : public ::testing::Test {
protected:
    ControllerWithoutEngine()
    {
        api.setCreationFails(true);
        controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api });
    }

    PlaybackTransportSession& transport() { return controller->mediaSession().transport(); }
    StablePauseTransition& stablePause() { return controller->stablePauseTransition(); }
    const MediaSessionID& media() { return controller->mediaSession().id(); }

    // Through a completed handoff to the mode. The controller, as the
    // transport's host, has begun preparing the destination already.
    void settleOn(const PlaybackTransportMode& mode)
    {
        transport().request(mode, { .position = 5 }, false);
        const auto token = transport().state().handoff()->token();
        ASSERT_TRUE(transport().awaitingDestinationEvidence(token));
        ASSERT_TRUE(transport().completeDestination(token));
    }

    FakeMPVClientAPI api;
    MPVRenderView view;
    std::shared_ptr<LibMPVPlaybackController> controller;
};

// A controller on the real engine whose render context draws into a shown
// main view (llvmpipe under Xvfb).
class ControllerOnShownView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        ASSERT_TRUE(showExposed(view));
        controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {},
            { .engineOptionOverrides = { { "ao", "null" } } });
        ASSERT_TRUE(controller->renderContext());
    }

    void TearDown() override
    {
        if (controller) {
            controller->shutdown();
        }
    }

    // The number of the 720p clip's frame drawn on the view.
    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }
    bool shows(int frame)
    {
        return runMainUntil([&] { return shownFrame() == frame; }, 30);
    }

    MPVRenderView view;
    std::shared_ptr<LibMPVPlaybackController> controller;
};

} // namespace orvan::test
