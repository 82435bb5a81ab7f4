#pragma once

#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Rendering/MPVRenderView.hpp"

#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "FakeMPVClientAPI.hpp"
#include "LiveViewRenderContext.hpp"
#include "WriteRecordingEngine.hpp"

#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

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

    MPVRenderView view;
    std::shared_ptr<LibMPVPlaybackController> controller;
};

// A controller on the real engine, drawing into a shown main view, whose
// engine notes every property write it receives.
class ControllerOnRecordingEngine : public ::testing::Test {
protected:
    using Write = WriteRecordingEngine::Write;

    void SetUp() override
    {
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        ASSERT_TRUE(showExposed(view));
        controller = LibMPVPlaybackController::create(view, nullptr, domain, {},
            { .api = &engine, .engineOptionOverrides = { { "ao", "null" } } });
        ASSERT_TRUE(controller->renderContext());
    }

    void TearDown() override
    {
        if (controller) {
            controller->shutdown();
        }
    }

    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }
    PlaybackTransportSession& transport() { return controller->mediaSession().transport(); }

    // The engine property writes of the main engine handle since the mark,
    // once every command already queued has run.
    std::vector<Write> engineWritesSince(std::size_t mark)
    {
        domain->queue().sync([] {});
        const auto writes = engine.writes(controller->engineHandle());
        return { writes.begin() + std::min(mark, writes.size()), writes.end() };
    }
    std::size_t engineWriteMark() { return engineWritesSince(0).size(); }

    WriteRecordingEngine engine;
    MPVRenderView view;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create();
    std::shared_ptr<LibMPVPlaybackController> controller;
};

} // namespace orvan::test
