/*
 * Checks the delayed step that writes the engine's hardware decoding mode back while video plays
 * on the engine's clock. A schedule arms a timer; when it fires, "hwdec" is read on the decoder
 * queue and the reply returns through the main loop, where it may lead to a write, another read or
 * nothing. The bench scripts that read, moves the clock by hand and lets a test act between read
 * and reply. The results are judged by the number of reads and the recorded writes.
 */
#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Decoder/MPVHardwareDecoding.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Policy/AppPolicy.hpp"

#include "ControllerFixtures.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// Video playing on the engine's clock, with the engine's "hwdec" answered
// by `hwdec` and the decoder revision moved during the first `movingReads`
// reads.
struct RestorationBench : ControllerOnScriptedEngine {
    // Builds the playing state by hand instead of through a load: a video URL, not paused, and a
    // completed handoff to the engine's clock at rate 1.
    RestorationBench()
    {
        readProperty = [this](const MPVPlaybackProperty& property) -> std::optional<MPVPlaybackPropertyValue> {
            if (property != MPVPlaybackProperty::string("hwdec")) {
                return std::nullopt;
            }
            // reads is incremented first, so with movingReads at 2 the first and second reads move
            // the revision and the third finds it still. Invalidating inside the read makes the
            // revision differ between request and reply.
            if (++reads <= movingReads) {
                domain->invalidate();
            }
            return hwdec;
        };
        auto& state = controller->core().editState();
        state.url = TestMedia::counter720p();
        state.mediaKind = MediaKind::video;
        state.isPaused = false;
        settleTransportOn(controller->mediaSession().transport(), PlaybackTransportMode::primaryClock(1));
        // The start is over, as its confirmation would leave it.
        controller->engineDrivenMovement().cancelStartup();
        controller->engineDrivenMovement().beginFreshPipeline("software");
        // Many tests expect that nothing is written, and they would pass for the wrong reason if
        // the bench were not really engine-driven.
        EXPECT_TRUE(controller->internalPlaybackState().as<EngineDrivenPlaybackSession>());
    }

    void schedule() { controller->hardwareDecodingRestoration().schedule(); }
    void scheduleAndFire()
    {
        schedule();
        fire();
    }
    bool armed() const { return controller->hardwareDecodingRestoration().isArmed(); }

    // The timer fires; its read, and any read it leads to, are answered.
    void fire(const std::function<void()>& beforeTheReply = {})
    {
        // Advances by exactly the delay, which is enough when the timer was armed at the current
        // time.
        scheduler.advance(AppPolicy::Playback::KeyboardNavigation::hardwareRestorationDelay());
        // The engine has been read; its reply waits for the main loop.
        domain->queue().sync([] {});
        // This is the window in which the value has been read but not yet acted on; a change made
        // here must be noticed when the reply is handled.
        if (beforeTheReply) {
            beforeTheReply();
        }
        // A repeated read has to pass through the queue and the main loop again. Several turns
        // leave room for that, so a read beyond the permitted three would show in the count.
        for (int turn = 0; turn < 8; ++turn) {
            drain(*domain);
        }
    }

    std::vector<std::string> hwdecWrites() const
    {
        std::vector<std::string> writes;
        for (const auto& call : engine.calls("setPropertyString")) {
            if (call.arguments.front() == "hwdec") {
                writes.push_back(call.arguments.back());
            }
        }
        return writes;
    }

    // Differs from the expected mode by default, so a restoration that wrongly goes ahead leaves a
    // write to be seen.
    std::optional<MPVPlaybackPropertyValue> hwdec = std::string("vaapi-copy");
    int movingReads = 0;
    // Atomic because it is incremented on the decoder queue and compared on the test's thread.
    std::atomic<int> reads = 0;
};

// Lets the simple tests use the bench's members directly. The tests with case tables build a fresh
// bench for each case, so reads and writes start from zero.
class HardwareDecodingRestoration : public ::testing::Test, protected RestorationBench { };

const std::string mode(MPVHardwareDecoding::mode());

TEST_F(HardwareDecodingRestoration, OnlyLoadedVideoIsScheduledAndEachScheduleReplacesTheLast)
{
    const double delay = AppPolicy::Playback::KeyboardNavigation::hardwareRestorationDelay();
    const double start = scheduler.now();
    schedule();
    EXPECT_TRUE(armed());
    EXPECT_EQ(scheduler.nextFireTime(), start + delay);
    scheduler.advance(4);
    schedule();
    // The second schedule counts its delay from time 4 and not from the start, which shows that it
    // replaced the first timer instead of leaving it armed.
    EXPECT_EQ(scheduler.nextFireTime(), start + 4 + delay);

    // Audio alone, or no media at all, only take the armed timer away.
    controller->core().editState().mediaKind = MediaKind::audio;
    // Each refusal follows an armed or restored state: audio removes the timer armed above, and
    // the missing URL is tried with the kind set back to video, so it alone decides.
    schedule();
    EXPECT_FALSE(armed());
    controller->core().editState().mediaKind = MediaKind::video;
    controller->core().editState().url.reset();
    schedule();
    EXPECT_FALSE(armed());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(HardwareDecodingRestoration, AStablePauseCancelsTheArmedRestoration)
{
    schedule();
    ASSERT_TRUE(armed());
    controller->setPaused(true);
    EXPECT_FALSE(armed());
    // Advancing past the delay shows that no timer remains to read the engine, beyond isArmed
    // answering false.
    fire();
    EXPECT_EQ(reads, 0);
}

TEST_F(HardwareDecodingRestoration, WhatTheEngineReadsDecidesWhetherItsModeIsWrittenBack)
{
    struct Case {
        const char* name;
        std::optional<MPVPlaybackPropertyValue> read;
        bool restores;
    };
    const Case cases[] = {
        { "another mode", std::string("vaapi-copy"), true },
        { "a failed read", std::nullopt, true },
        { "the engine's own mode", mode, false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        RestorationBench bench;
        bench.hwdec = entry.read;
        bench.scheduleAndFire();
        EXPECT_FALSE(bench.armed());
        EXPECT_EQ(bench.reads, 1);
        // A failed read counts as another mode and is written back; only a read equal to the
        // engine's own mode leaves it alone.
        EXPECT_EQ(bench.hwdecWrites(), entry.restores ? std::vector { mode } : std::vector<std::string> {});
        // The pipeline that decoded the old way is not continued.
        EXPECT_EQ(bench.controller->engineDrivenMovement().pipelineLineageID().has_value(), !entry.restores);
    }
}

// Each case breaks one condition, either before the timer fires or after the read. The first kind
// must prevent the read itself, the second must discard its reply.
TEST_F(HardwareDecodingRestoration, NothingIsReadOrWrittenUnlessThePlaybackStillRunsOnTheEnginesClock)
{
    struct Case {
        const char* name;
        std::function<void(RestorationBench&)> change;
        // Before the timer fires, or between the read and its reply.
        bool beforeTheReply;
    };
    const Case cases[] = {
        { "paused before the timer fired", [](auto& bench) { bench.controller->core().editState().isPaused = true; }, false },
        { "app-driven before the timer fired",
            [](auto& bench) {
                settleTransportOn(bench.controller->mediaSession().transport(), PlaybackTransportMode::logicalClock(4));
            },
            false },
        { "another media session before the reply", [](auto& bench) { bench.controller->unload(); }, true },
        { "a newer transport before the reply",
            [](auto& bench) { bench.controller->mediaSession().transport().takeOperationToken(); }, true },
        { "a new pipeline before the reply",
            [](auto& bench) { bench.controller->engineDrivenMovement().beginFreshPipeline("software"); }, true },
        { "paused before the reply", [](auto& bench) { bench.controller->core().editState().isPaused = true; }, true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        RestorationBench bench;
        bench.schedule();
        if (entry.beforeTheReply) {
            // Passed into fire so that the change lands after the read; the other branch makes it
            // before the clock moves.
            bench.fire([&] { entry.change(bench); });
        } else {
            entry.change(bench);
            bench.fire();
        }
        EXPECT_FALSE(bench.armed());
        // One read shows that a late change was caught at the reply; zero shows that an early one
        // stopped the timer's work before the engine was asked.
        EXPECT_EQ(bench.reads, entry.beforeTheReply ? 1 : 0);
        EXPECT_TRUE(bench.hwdecWrites().empty());
    }
}

TEST_F(HardwareDecodingRestoration, AMovingDecoderRevisionIsReadAgainAtMostThreeTimes)
{
    struct Case {
        int movingReads;
        std::vector<std::string> writes;
    };
    // With 2, reads one and two are discarded and the third is used, giving one write. With 1000
    // the third is discarded too and no fourth follows.
    const Case cases[] = {
        { 2, { mode } }, // the third read holds still and restores
        { 1000, {} }, // the revision never holds still: three reads, then nothing
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.movingReads);
        RestorationBench bench;
        bench.movingReads = entry.movingReads;
        bench.scheduleAndFire();
        // Three in both cases, for different reasons: the first succeeds on its third read, the
        // second runs out of attempts.
        EXPECT_EQ(bench.reads, 3);
        EXPECT_EQ(bench.hwdecWrites(), entry.writes);
    }
}

} // namespace
} // namespace orvan
