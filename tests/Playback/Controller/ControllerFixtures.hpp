#pragma once

#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "FakeMPVClientAPI.hpp"
#include "LiveViewRenderContext.hpp"
#include "ManualScheduler.hpp"
#include "WriteRecordingEngine.hpp"

#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvan::test {

// Through a completed handoff to the mode, for a controller whose movement
// workers are detached. The controller, as the transport's host, has begun
// preparing the destination already.
inline void settleTransportOn(PlaybackTransportSession& transport, const PlaybackTransportMode& mode)
{
    transport.request(mode, { .position = 5 }, false);
    const auto token = transport.state().handoff()->token();
    ASSERT_TRUE(transport.awaitingDestinationEvidence(token));
    ASSERT_TRUE(transport.completeDestination(token));
}

// A fake engine's handle, as start-up would have left it on the command
// worker. The other workers stay detached, so no private-client command runs,
// and the refresh is stopped: the test alone drives the controller.
inline void attachScriptedEngine(LibMPVPlaybackController& controller, mpv_handle* handle)
{
    controller.engine().attachScripted(handle);
    controller.observationPublisher().stopRefresh();
}

// A pause the diagnostics call settled: nothing in force, the anchor owns
// the position and the picture is the settled one.
inline bool isSettledPause(const PlaybackDiagnosticsSnapshot& snapshot)
{
    return snapshot.userFacingState == UserFacingPlaybackState::paused && !snapshot.isScrubbing
        && snapshot.internalState == DiagnosticsInternalPlaybackState::pausedAnchor()
        && snapshot.positionOwner == "stablePaused"
        && (snapshot.framePresentationOwner == "mpvLatest" || snapshot.framePresentationOwner == "settledPause")
        && !snapshot.activeOperation && !snapshot.transition;
}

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

    void settleOn(const PlaybackTransportMode& mode) { settleTransportOn(transport(), mode); }

    FakeMPVClientAPI api;
    MPVRenderView view;
    std::shared_ptr<LibMPVPlaybackController> controller;
};

// A controller whose engine could not be made, handed the fake engine's
// handle afterwards: its decisions and what it sends the engine, on a
// timeline that moves only when the test advances it. Engine reads of the
// command worker answer from `readProperty`.
struct ControllerOnScriptedEngine {
    ControllerOnScriptedEngine()
    {
        engine.setCreationFails(true);
        controller = LibMPVPlaybackController::create(view, nullptr, domain,
            [this](mpv_handle*, const MPVPlaybackProperty& property) -> std::optional<MPVPlaybackPropertyValue> {
                return readProperty ? readProperty(property) : std::nullopt;
            },
            { .api = &engine, .scheduler = &scheduler });
        attachScriptedEngine(*controller, engine.core());
    }
    ~ControllerOnScriptedEngine() { controller->shutdown(); }
    ControllerOnScriptedEngine(const ControllerOnScriptedEngine&) = delete;
    ControllerOnScriptedEngine& operator=(const ControllerOnScriptedEngine&) = delete;

    FakeMPVClientAPI engine;
    ManualScheduler scheduler;
    MPVRenderView view;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine);
    // Called on the decoder queue; set it before the read.
    std::function<std::optional<MPVPlaybackPropertyValue>(const MPVPlaybackProperty&)> readProperty;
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
            { .api = api, .engineOptionOverrides = { { "ao", "null" } } });
        ASSERT_TRUE(controller->renderContext());
    }

    void TearDown() override
    {
        if (controller) {
            controller->shutdown();
            // A subclass's engine goes before this fixture's members.
            controller.reset();
        }
    }

    // The frame number drawn on the main view.
    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }
    bool shows(int frame)
    {
        return runMainUntil([&] { return shownFrame() == frame; }, 30);
    }

    // A paused load as media replacement commits it: the file's picture at
    // the position is drawn first, then the load is completed.
    void openPaused(const std::filesystem::path& file, double position, int frame)
    {
        controller->activateVideoRenderer([] {});
        controller->load(file, position, 1, true, false);
        ASSERT_TRUE(shows(frame)) << "shows " << shownFrame();
        controller->presentPreparedVideoFrame();
        controller->completePendingLoad();
    }

    // The real engine, or one a subclass puts in its way.
    MPVClientAPI* api = nullptr;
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
