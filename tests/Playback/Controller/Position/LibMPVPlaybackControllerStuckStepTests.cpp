// A frame step whose engine answers the step and then stays put: nothing in
// the step's own evidence ends it, and the transition watchdog does, once it
// has shown no progress for the policy's retry delay. Scripted engine, the
// watchdog audited on a manual clock.
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Policy/AppPolicy.hpp"

#include "ControllerFixtures.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Direction = KeyboardNavigationDirection;

TEST(ControllerStuckStep, TheWatchdogFailsAStepThatShowsNoProgressAndTheOriginStandsAgain)
{
    struct Case {
        const char* name;
        // What the engine reports on each poll after answering the step.
        std::optional<double> position;
        bool paused;
    };
    const Case cases[] {
        { "paused where it began", 5, true },
        { "paused without a position", std::nullopt, true },
        { "moving on, never stopping", 5.5, false },
    };
    const double delay = AppPolicy::Playback::KeyboardNavigation::positionFailureRetryDelay();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerOnScriptedEngine bench;
        auto& controller = *bench.controller;
        controller.mediaLoadSequence().adoptLoadedFile(TestMedia::counter720p(), 5, MediaKind::video);
        controller.core().editState().duration = 10;
        auto& stablePause = controller.stablePauseTransition();
        const auto media = controller.mediaSession().id();
        stablePause.establishAnchor(
            stablePause.beginAnchorSettlement(media, StablePlaybackAnchorSettlementReason::ordinaryPause, 5), 5,
            std::nullopt, std::nullopt, std::nullopt);
        auto& neighbours = controller.neighbouringFrameProvider();
        neighbours.attach(bench.engine.core());
        TraceCapture trace;

        controller.stepFrame(Direction::forward, std::nullopt);
        ASSERT_TRUE(controller.frameStepping().isWaitingForFrame());
        // The engine answers the step with a receipt.
        ASSERT_TRUE(runMainUntil(
            [&] {
                const auto& step = neighbours.stepInFlight();
                return step
                    && std::holds_alternative<MPVNeighbouringFrameProvider::ObservingStoppedEngine>(step->nativeProgress);
            },
            10));
        // A step asked for meanwhile waits behind it.
        controller.stepFrame(Direction::backward, std::nullopt);
        ASSERT_EQ(controller.frameStepping().queue().size(), 1u);

        const auto poll = [&](double seconds) {
            bench.scheduler.advance(seconds);
            neighbours.positionObserved(c.position, c.paused, false);
            controller.transportExecutor().auditTransitionLifecycle();
        };
        poll(0);
        poll(delay / 2);
        poll(delay / 2 - 0.01);
        EXPECT_TRUE(controller.hasPendingFrameSteps()) << "ended before the watchdog's time";
        poll(0.01);

        EXPECT_FALSE(controller.hasPendingFrameSteps());
        EXPECT_TRUE(controller.frameStepping().queue().isEmpty());
        EXPECT_FALSE(neighbours.hasActiveRequest());
        EXPECT_FALSE(neighbours.discretePresentationIsHeld());
        EXPECT_FALSE(controller.core().forcesPausedState());
        // The step failed as its own evidence would have failed it, and the
        // playback goes back exactly to the frame it began on.
        const auto seek = controller.positionOperations().activeSeekSession();
        ASSERT_TRUE(seek);
        EXPECT_EQ(seek->target, 5);
        EXPECT_TRUE(seek->accurate);
        const auto records = trace.stop({ "transition.progressStalled", "frame.discreteFailed" });
        ASSERT_EQ(names(records), (std::vector<std::string> { "transition.progressStalled", "frame.discreteFailed" }));
        EXPECT_EQ(records[1].payload.at("reason"), PlaybackTraceValue("noProgress"));

        // The next request starts afresh.
        controller.stepFrame(Direction::forward, std::nullopt);
        EXPECT_TRUE(controller.hasPendingFrameSteps());
    }
}

} // namespace
} // namespace orvan
