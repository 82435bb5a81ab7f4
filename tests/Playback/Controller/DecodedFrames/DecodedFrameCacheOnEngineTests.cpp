// The program's own decoded-frame cache standing in for the engine's scrub
// cache, through the controller on the real engine: steps and reverse
// tracking over cached pictures, read back from the drawn pixels, and the
// recorded trace judged by the offline checker.
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Position/PositionOperations.hpp"
#include "Rendering/ScrubCache/DecodedFrameScrubCacheAPI.hpp"

#include "CleanTrace.hpp"
#include "ControllerFixtures.hpp"
#include "DrawnFrameCode.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// Turned on before anything in this process decides the capabilities.
const bool cacheTurnedOn = [] { return setenv(MPVScrubCache::cacheVariable, "1", 1) == 0; }();

// Runs the controller with the decoded-frame cache on and adds what the tests wait for and count.
// The counter clip has 25 frames a second and a keyframe every 50 frames, so position 3.96 is
// frame 99 and its interval starts at frame 50.
class DecodedFrameCacheOnEngine : public ControllerOnShownView {
protected:
    void SetUp() override
    {
        // Both checks come before the base set-up, which creates the controller, so a run without
        // the cache stops here instead of failing later on missing cached pictures.
        ASSERT_TRUE(cacheTurnedOn);
        ASSERT_TRUE(MPVScrubCache::usesDecodedFrameCache());
        ControllerOnShownView::SetUp();
    }

    // The tests wait for this state before the next operation, so that each begins from a settled
    // pause.
    bool restsOnAnchor() { return controller->internalPlaybackState().as<StablePausedState>() != nullptr; }

    // Waits for the caches one after another and answers false at the first that does not become
    // idle within its limit. With no cache registered it answers true at once.
    static bool cachesIdle()
    {
        for (const auto& cache : DecodedFrameScrubCacheAPI::shared().caches())
            if (!cache->waitUntilIdle(60))
                return false;
        return true;
    }

    static std::size_t cachedPublications(const std::vector<PlaybackTraceRecord>& records)
    {
        std::size_t count = 0;
        for (const auto& record : records) {
            const auto kind = record.payload.find("provenanceKind");
            // The comparison adds 0 or 1. The name and the presence of the key are tested first,
            // so a record without the key is never dereferenced.
            count += record.name == "render.texturePublished" && kind != record.payload.end()
                && kind->second == PlaybackTraceValue("cached-scrub-preview");
        }
        return count;
    }
};

// Steps back from frame 99 to 78, all inside the interval from frame 50. The first step fills the
// cache; the following twenty must each be drawn from it without a turn of the event loop.
TEST_F(DecodedFrameCacheOnEngine, BackwardStepsInsideAKeyframeIntervalShowCachedNeighboursAtOnce)
{
    // Frame 99 is the last of the interval from frame 50.
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 3.96, 99));
    ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the load never settled";
    TraceCapture trace;

    // The first step decodes the interval beside the engine's own step.
    controller->stepFrame(KeyboardNavigationDirection::backward, std::nullopt);
    ASSERT_TRUE(shows(98)) << "shows " << shownFrame();
    ASSERT_TRUE(runMainUntil([&] { return !controller->hasPendingFrameSteps() && restsOnAnchor(); }, 30));
    // Without this wait the next steps could overtake the decoding, miss the cache and make the
    // exact count of twenty below depend on timing.
    ASSERT_TRUE(cachesIdle());

    int drawnAtOnce = 0;
    // Runs from 97 down to 78, which is twenty steps.
    for (int frame = 97; frame > 77; --frame) {
        controller->stepFrame(KeyboardNavigationDirection::backward, std::nullopt);
        // A cached neighbour is drawn before the request returns.
        drawnAtOnce += shownFrame() == frame;
        ASSERT_TRUE(shows(frame)) << "shows " << shownFrame();
        // The picture can be ahead of the engine, so a matching frame alone does not mean the step
        // is over; the next one starts only from a settled pause.
        ASSERT_TRUE(runMainUntil([&] { return !controller->hasPendingFrameSteps() && restsOnAnchor(); }, 30))
            << "step to " << frame << " never settled";
    }
    EXPECT_EQ(drawnAtOnce, 20);
    EXPECT_EQ(shownFrame(), 78);
    const auto records = expectCleanTrace(trace);
    // One cached publication for each of the twenty steps is the least the trace must hold. It
    // confirms that the quick pictures came from the cache and not from a fast engine.
    EXPECT_GE(cachedPublications(records), 20u);
}

// Quick forward steps over cached pictures are drawn ahead of the engine's
// own steps, which follow behind; whatever cuts such a run short must leave
// the pause on the picture it shows, and the engine on that frame.
TEST_F(DecodedFrameCacheOnEngine, AnOperationThatCutsCachedForwardStepsShortRestsOnThePictureItShows)
{
    // One way of interrupting a run of cached steps, with the frame it must end on when that can
    // be known beforehand.
    struct Case {
        const char* name;
        std::function<void(LibMPVPlaybackController&)> interrupt;
        // The frame the interruption must end on; none: where the run stands.
        std::optional<int> frame;
    };
    // Targets turn into frames at 25 a second: the seek to 6 ends on 150 and the navigation to 7
    // on 175. The other two depend on how far the run and the playback got, so they are checked
    // only against the picture shown.
    const Case cases[] = {
        { "exact seek", [](auto& controller) { controller.seek(6, true); }, 150 },
        { "keyboard navigation",
            [](auto& controller) {
                controller.beginKeyboardNavigation(KeyboardNavigationDirection::forward, false);
                controller.previewKeyboardNavigation(
                    7, KeyboardNavigationDirection::forward, ApproximateSeekPolicy::exactWithIntermediaryFrames());
                controller.endKeyboardNavigation(7, false, KeyboardNavigationRelease::singlePress);
            },
            175 },
        // Playing on from the picture shown, never from behind it.
        { "play and pause",
            [this](auto& controller) {
                // Read before playback starts, so that lowest begins at the picture on screen. If
                // play resumed from an engine still behind the cached picture, an earlier frame
                // would appear and pull lowest below it.
                const int before = shownFrame();
                int lowest = before;
                controller.setPaused(false);
                runMainUntil(
                    [&] {
                        lowest = std::min(lowest, shownFrame());
                        return shownFrame() >= before + 5;
                    },
                    30);
                controller.setPaused(true);
                EXPECT_EQ(lowest, before) << "play went back behind the picture shown";
            },
            std::nullopt },
        { "backward step", [](auto& controller) {
             controller.stepFrame(KeyboardNavigationDirection::backward, std::nullopt);
         },
            std::nullopt },
    };
    // The cases share one controller, so each reloads the clip at position 2, frame 50, to start
    // from the same keyframe whatever the previous case left behind.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 2, 50));
        ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the load never settled";
        // The first step decodes the interval beside the engine's own step.
        controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
        ASSERT_TRUE(shows(51)) << "shows " << shownFrame();
        ASSERT_TRUE(runMainUntil([&] { return !controller->hasPendingFrameSteps() && restsOnAnchor(); }, 30));
        // The interval must be decoded before the quick run, or its steps would have no cached
        // pictures to draw.
        ASSERT_TRUE(cachesIdle());
        TraceCapture trace;

        int drawnAtOnce = 0;
        // Five steps with no wait between them and no turn of the event loop in this code, unlike
        // the backward test, so the engine's own steps are still outstanding when the interruption
        // comes.
        for (int frame = 52; frame <= 56; ++frame) {
            controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
            drawnAtOnce += shownFrame() == frame;
        }
        // If the pictures had not run ahead of the engine, there would be no cached run to cut
        // short and the checks below would prove little.
        EXPECT_GE(drawnAtOnce, 3) << "the steps were not drawn from the cache";
        testCase.interrupt(*controller);
        // All three conditions are needed: steps may be finished while a seek is still in force,
        // and neither says that the pause has its anchor yet.
        ASSERT_TRUE(runMainUntil(
            [&] {
                return !controller->hasPendingFrameSteps() && !controller->positionOperations().hasUserPositionOperation()
                    && restsOnAnchor();
            },
            30))
            << "never came to rest";
        const int shown = shownFrame();
        if (testCase.frame) {
            EXPECT_EQ(shown, *testCase.frame);
        }
        const auto anchor = controller->internalPlaybackState().currentStablePausedAnchor();
        ASSERT_TRUE(anchor);
        // The tolerance is half a frame with a little room for rounding. For frame 150 the anchor
        // may lie at 149.49 to 150.51, so a neighbouring frame's own time, a whole frame away,
        // fails.
        EXPECT_NEAR(anchor->position * 25, shown, 0.51) << "the pause stands on another frame than the one shown";
        // The serial ties the anchor to the very publication on screen; an equal frame number
        // could also come from an earlier drawing of the same picture.
        EXPECT_EQ(anchor->publicationSerial, view.framePresentationTraceSnapshot().drawnPublicationSerial);
        // The engine stands there too: a step from here moves one frame on.
        controller->stepFrame(KeyboardNavigationDirection::forward, std::nullopt);
        EXPECT_TRUE(shows(shown + 1)) << "shows " << shownFrame();
        ASSERT_TRUE(runMainUntil([&] { return !controller->hasPendingFrameSteps() && restsOnAnchor(); }, 30));
        expectCleanTrace(trace);
    }
}

// Plays backward from frame 150 towards 100 and samples what is drawn. Pictures may be skipped on
// the way, but none may repeat out of order or jump forward.
TEST_F(DecodedFrameCacheOnEngine, ReverseTrackingShowsEveryFrameOfCachedIntervalsGoingBack)
{
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 6, 150));
    ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the load never settled";
    TraceCapture trace;

    controller->setTrackingRate(-1);
    // Starts with the frame already shown, so shown.back() is valid from the first sample.
    std::vector<int> shown { 150 };
    std::optional<std::uint64_t> sampled;
    runMainUntil(
        [&] {
            const auto drawn = view.framePresentationTraceSnapshot().drawnPublicationSerial;
            // The framebuffer is read back only when another publication has been drawn. sampled
            // starts empty, so the first drawn one always counts, and a publication repeating the
            // same frame adds no entry.
            if (drawn != sampled) {
                sampled = drawn;
                if (const int frame = shownFrame(); frame != shown.back())
                    shown.push_back(frame);
            }
            // Uses at most 100 and not exactly 100, because the sampling may miss that frame.
            return shown.back() <= 100;
        },
        30);
    controller->stopTracking(true);
    ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the pause never settled";
    // Strictly falling numbers allow gaps, such as 150, 148, 147, but reject any return to a later
    // frame.
    for (std::size_t index = 1; index < shown.size(); ++index)
        EXPECT_LT(shown[index], shown[index - 1]) << "frame " << index;
    // Two seconds back at -1 pass 50 frames; a loaded machine misses some.
    std::ostringstream list;
    for (const int frame : shown)
        list << ' ' << frame;
    EXPECT_GE(shown.size(), 20u) << "only" << list.str();
    const auto records = expectCleanTrace(trace);
    EXPECT_GE(cachedPublications(records), 10u);
}

// Scrubs back through one interval and expects a picture for every target. The first target, 3.9,
// misses and fills the cache; the five after it lie in the same interval, frames 50 to 99.
TEST_F(DecodedFrameCacheOnEngine, ScrubbingBackInsideACachedIntervalShowsCachedPreviewsOfEveryTarget)
{
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::counter720p(), 3.96, 99));
    ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the load never settled";
    TraceCapture trace;
    const auto backward = OrderedFramePresentation::Direction::backward;
    const auto policy = ApproximateSeekPolicy::orderedPreview();
    controller->setScrubbing(true);
    controller->pauseEngineForScrubbing();
    controller->beginScrubPositionSession();
    // The first target's miss decodes its interval beside the engine's seek.
    controller->replaceScrubPositionTarget(3.9, false, backward, policy);
    ASSERT_TRUE(shows(97)) << "shows " << shownFrame();
    ASSERT_TRUE(cachesIdle());

    int drawnAtOnce = 0;
    // Each target lies in the middle of a frame, and the frame containing it is expected: 3.7
    // times 25 is 92.5, so 92 is shown, and 2.1 gives 52.5, so 52.
    for (const auto& [target, frame] : { std::pair { 3.7, 92 }, { 3.3, 82 }, { 2.9, 72 }, { 2.5, 62 }, { 2.1, 52 } }) {
        controller->replaceScrubPositionTarget(target, false, backward, policy);
        // This count only explains a failure in the last message. The test requires each frame to
        // appear in time and the trace to hold five cached publications.
        drawnAtOnce += shownFrame() == frame;
        ASSERT_TRUE(shows(frame)) << "at " << target << " shows " << shownFrame();
    }
    // Finishes on the last target, so the settled pause must keep frame 52 instead of moving to
    // another picture.
    controller->finishScrubPositionAsPaused(2.1);
    controller->setScrubbing(false);
    ASSERT_TRUE(runMainUntil(
        [&] { return !controller->positionOperations().hasUserPositionOperation() && restsOnAnchor(); }, 30));
    EXPECT_EQ(shownFrame(), 52);
    const auto records = expectCleanTrace(trace);
    EXPECT_GE(cachedPublications(records), 5u) << drawnAtOnce << " drawn at once";
}

// Steps back through the damaged interval and requires the right pictures, no reported load
// failure and a trace the checker passes.
TEST_F(DecodedFrameCacheOnEngine, DamagedMediaFallsBackToTheEngineWithoutAnError)
{
    int failures = 0;
    // Set before the load so that a failure during opening is counted as well as one during the
    // steps. The lambda takes any arguments because only the number of calls matters.
    controller->setOnLoadFailure([&](auto&&...) { ++failures; });
    // The file is cut off in its last interval, from frame 100.
    ASSERT_NO_FATAL_FAILURE(openPaused(TestMedia::truncatedMP4(), 4.4, 110));
    ASSERT_TRUE(runMainUntil([&] { return restsOnAnchor(); }, 30)) << "the load never settled";
    TraceCapture trace;
    // Frames 109 to 105 stay inside the cut interval, which starts at 100. Here it does not matter
    // whether a picture comes from the cache or the engine.
    for (int frame = 109; frame > 104; --frame) {
        controller->stepFrame(KeyboardNavigationDirection::backward, std::nullopt);
        ASSERT_TRUE(runMainUntil([&] { return shownFrame() == frame; }, 30))
            << "shows " << shownFrame();
        ASSERT_TRUE(runMainUntil([&] { return !controller->hasPendingFrameSteps() && restsOnAnchor(); }, 30));
    }
    EXPECT_EQ(failures, 0);
    expectCleanTrace(trace);
}

} // namespace
} // namespace orvan
