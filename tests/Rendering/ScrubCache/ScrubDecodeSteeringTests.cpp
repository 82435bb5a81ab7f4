// Prefetch cancelling and decode steering of the engine framework's scrub
// cache, against a scripted framework, by extension level.
#include "Rendering/ScrubCache/ScrubDecodeParameterLists.hpp"
#include "ScrubCacheFixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using namespace orvan::test;
using Call = FakeMPVRenderAPI::Call;

constexpr int decodeTarget = MPVScrubCache::scrubDecodeTargetParameter;
constexpr int decodePlan = MPVScrubCache::scrubDecodePlanParameter;

TEST(ScrubDecodeParameterLists, RestartsFromAKeyframeJumpAwayIncludingExactlyAtIt)
{
    struct Case {
        const char* name;
        double running;
        double target;
        double interval;
        double tolerance;
        bool allowsRestart;
        double restart;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limit is the larger of 45 frame intervals and 8 tolerances, and reaching it exactly is
    // enough. In the short case 1.875 s stays below 2 s. With a tolerance of 1.0 the limit is 8 s,
    // so 5.625 s does not restart. A distance that is not a number drops out, and with neither
    // left there is no restart, however far the target.
    const std::vector<Case> cases {
        // 45 frames of 0.02 s = 0.9 s; 8 pixels of 0.25 s = 2 s: the larger counts.
        { "exactly the pixel jump", 1.0, 3.0, 0.02, 0.25, true, 1.0 },
        { "exactly the pixel jump, backwards", 3.0, 1.0, 0.02, 0.25, true, 1.0 },
        { "short of it", 1.0, 2.875, 0.02, 0.25, true, 0.0 },
        { "restart not allowed", 1.0, 9.0, 0.02, 0.25, false, 0.0 },
        // 45 frames of 0.125 s = 5.625 s.
        { "exactly the frame jump", 0.0, 5.625, 0.125, 0.25, true, 1.0 },
        { "frame jump short of the pixel jump", 0.0, 5.625, 0.125, 1.0, true, 0.0 },
        { "tolerance not a number", 0.0, 5.625, 0.125, nan, true, 1.0 },
        { "neither distance a number", 0.0, 50.0, nan, nan, true, 0.0 },
    };
    for (const auto& entry : cases) {
        const auto list = ScrubDecodeParameterLists::decodeTarget(entry.running, entry.target, 2.5, entry.interval,
            entry.tolerance, entry.allowsRestart);
        // Asserted before the elements are read by index. A list of another length would end the
        // test instead of being read beyond its end.
        ASSERT_EQ(list.size(), 7u);
        EXPECT_EQ(list[6], entry.restart) << entry.name;
        // These two elements are the same in all cases, whatever the interval, the tolerance or
        // the permission to restart.
        EXPECT_EQ(list[4], 12.0);
        EXPECT_EQ(list[5], 8.0);
    }
}

using ScrubDecodeSteering = ScrubCacheFixture;

TEST_F(ScrubDecodeSteering, SendsTheDecodeListsWhileTheOwnerHolds)
{
    hold(scrub());
    view->updateScrubDecodeTarget(scrub(), 1.0, 3.0, 2.5, 0.02, 0.25, true);
    view->planScrubDecode(scrub(), 3.0, 1.0, 0.02, 0.25);
    // Would send the same list as the first call if the owner were not checked, so the count of
    // two below is what proves the refusal.
    view->updateScrubDecodeTarget(scrub(5), 1.0, 3.0, 2.5, 0.02, 0.25, true); // not the holder

    const auto sent = api.calls(Call::setParameter);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].context, context);
    EXPECT_EQ(sent[0].parameters[0].type, decodeTarget);
    // The last 1.0 is the restart: the target is 2 s away, which is exactly 8 times 0.25. The
    // tolerance itself is not part of the list.
    EXPECT_EQ(sent[0].parameters[0].list, (std::vector<double> { 1.0, 3.0, 2.5, 0.02, 12.0, 8.0, 1.0 }));
    EXPECT_EQ(sent[1].parameters[0].type, decodePlan);
    EXPECT_EQ(sent[1].parameters[0].list, (std::vector<double> { 3.0, 1.0, 0.02, 12.0, 1.0 }));
}

TEST_F(ScrubDecodeSteering, JumpPreviewNeedsItsLevel)
{
    hold(scrub());
    useLevel(scrubCacheLevel(6));
    // The same request as in the test before. At level 6 the plan is still sent, but its last
    // element turns from 1.0 to 0.0.
    view->planScrubDecode(scrub(), 3.0, 1.0, 0.02, 0.25);
    ASSERT_EQ(api.records.size(), 1u);
    EXPECT_EQ(api.records[0].parameters[0].list.back(), 0.0);
}

TEST_F(ScrubDecodeSteering, ClearingSendsEmptyListsForTheLevelsThatHaveThem)
{
    hold(scrub());
    // Level 5 has both lists, level 4 just the target and level 3 neither. A parameter unknown to
    // a level must not be sent to it, not even to clear it.
    const std::vector<std::pair<int, std::vector<int>>> cases {
        { 5, { decodeTarget, decodePlan } },
        { 4, { decodeTarget } },
        { 3, {} },
    };
    for (const auto& [level, expected] : cases) {
        useLevel(scrubCacheLevel(level));
        api.records.clear();
        view->clearScrubDecodeTarget(scrub());
        std::vector<int> types;
        for (const auto& record : api.records) {
            types.push_back(record.parameters[0].type);
            // Clearing means sending the parameter without data. A list of zeros would be a target
            // at position 0.
            EXPECT_FALSE(record.parameters[0].hasData) << "level " << level;
        }
        EXPECT_EQ(types, expected) << "level " << level;
    }
}

TEST_F(ScrubDecodeSteering, ConsumingAnswersWhatTheEngineWroteBackOrNothingOnFailure)
{
    hold(scrub());
    // Scripts what the engine writes over the lists it is given: one element for the keyframe,
    // three for the retirement.
    api.writes[MPVScrubCache::scrubDecodePlanResultParameter][0] = 2.0;
    api.writes[MPVScrubCache::scrubGOPRetirementParameter] = { { 0, 4.0 }, { 1, 6.0 }, { 2, 4.8 } };
    EXPECT_EQ(view->consumeScrubDecodeKeyframe(scrub(), 3.1), 2.0);
    EXPECT_EQ(view->consumeScrubGOPRetirement(scrub(), 6.1), (ScrubGOPRetirement { 4.0, 6.0, 4.8 }));
    // The fake keeps the lists as they were sent, so these are the questions and not the answers.
    // The position asked about is in element 0, which the engine then overwrites with its result.
    EXPECT_EQ(api.calls(Call::setParameter)[0].parameters[0].list, (std::vector<double> { 3.1 }));
    EXPECT_EQ(api.calls(Call::setParameter)[1].parameters[0].list, (std::vector<double> { 6.1, 0.0, 0.0 }));

    // The scripted writes are still in place. The failing result has to be looked at first, or the
    // old numbers would come back as an answer.
    api.results[MPVScrubCache::scrubDecodePlanResultParameter] = -1;
    api.results[MPVScrubCache::scrubGOPRetirementParameter] = -1;
    EXPECT_FALSE(view->consumeScrubDecodeKeyframe(scrub(), 3.1));
    EXPECT_FALSE(view->consumeScrubGOPRetirement(scrub(), 6.1));
}

TEST_F(ScrubDecodeSteering, ReleaseIsOfferedForTheHoldingScrubOnly)
{
    // Generation 4 matches scrub(4), which is how the release is recognised as belonging to the
    // holding scrub.
    const PositionOperationToken token(mediaSession(1), PositionOperationGeneration(4));
    hold(scrub(4));
    EXPECT_TRUE(view->offerScrubRelease(token, 1.0, 3.0));
    EXPECT_EQ(api.records.back().parameters[0].list, (std::vector<double> { 1.0, 3.0 }));
    // The offer still reaches the engine, but a refusal there is reported as false. The caller
    // can't tell this from an offer that was never sent.
    api.results[MPVScrubCache::scrubReleaseParameter] = -1;
    EXPECT_FALSE(view->offerScrubRelease(token, 1.0, 3.0));
    // Removes the scripted failure, so the refusal below can come from nothing but the changed
    // holder.
    api.results.clear();
    hold(scrub(5));
    // Earlier offers are still recorded, so the test compares the count instead of expecting no
    // records.
    const auto calls = api.records.size();
    EXPECT_FALSE(view->offerScrubRelease(token, 1.0, 3.0));
    EXPECT_EQ(api.records.size(), calls);
}

TEST_F(ScrubDecodeSteering, PrefetchIsCancelledForTheHoldingPreviewOwner)
{
    hold(scrub());
    // Neither this scrub nor the native step is the holder, and a cancel from them must not stop
    // the prefetching of the one that is.
    view->cancelCachedScrubPrefetch(scrub(5));
    view->cancelCachedScrubPrefetch(FramePresentationHoldOwner::nativeFrameStep());
    EXPECT_TRUE(api.records.empty());
    view->cancelCachedScrubPrefetch(scrub());
    ASSERT_EQ(api.records.size(), 1u);
    EXPECT_EQ(api.records[0].parameters[0].type, MPVScrubCache::cancelPrefetchParameter);
    // Cancelling needs no values: the parameter's type is the whole message.
    EXPECT_FALSE(api.records[0].parameters[0].hasData);

    // The level stays at 12 and the mode alone changes, so prefetching has to depend on the mode
    // as well as on the level.
    useLevel(scrubCacheLevel(12, "cache"));
    view->cancelCachedScrubPrefetch(scrub());
    EXPECT_EQ(api.records.size(), 1u) << "nothing to cancel without prefetching";
}

TEST_F(ScrubDecodeSteering, WithoutTheFrameworkNothingIsSent)
{
    // This engine, without the program's own cache: no extension level.
    auto inputs = MPVScrubCacheInputs::current();
    // Without a byte limit for decoded frames the decision finds no usable extension level,
    // whichever engine the test runs with.
    inputs.decodedFrameCacheByteLimit.reset();
    useLevel(MPVScrubCacheCapabilities::decide(inputs));
    ASSERT_FALSE(MPVScrubCache::isAvailable());
    // The right owner holds, so the calls below are not turned away for ownership but for the
    // absent framework.
    hold(scrub());
    view->cancelCachedScrubPrefetch(scrub());
    view->updateScrubDecodeTarget(scrub(), 1.0, 3.0, 2.5, 0.02, 0.25, true);
    view->planScrubDecode(scrub(), 3.0, 1.0, 0.02, 0.25);
    view->clearScrubDecodeTarget(scrub());
    EXPECT_FALSE(view->consumeScrubDecodeKeyframe(scrub(), 3.0));
    EXPECT_FALSE(view->consumeScrubGOPRetirement(scrub(), 3.0));
    EXPECT_FALSE(view->offerScrubRelease(PositionOperationToken(mediaSession(1), PositionOperationGeneration(4)), 1, 3));
    // A neighbour preview needs the step's own hold, so the hold changes before asking. Under the
    // scrub's hold the refusal would prove nothing about the framework.
    hold(FramePresentationHoldOwner::nativeFrameStep());
    EXPECT_FALSE(view->previewCachedNeighbour({ 9, mediaSession(1), KeyboardNavigationDirection::forward, 2.0, 1 }, 0.04));
    EXPECT_TRUE(api.records.empty());
}

TEST(MPVRenderViewScrubCache, ViewWithoutAPipelineAnswersMisses)
{
    FakeMPVRenderAPI api;
    // Level 12 allows the request, so the missing pipeline is the one reason for the miss. Both
    // calls have to check for it before they ask who holds the picture.
    MPVRenderViewScrubCache view(nullptr, api, scrubCacheLevel(12));
    const auto owner = FramePresentationHoldOwner::scrubbing(
        PositionOperationToken(mediaSession(1), PositionOperationGeneration(4)));
    EXPECT_EQ(view.previewCachedScrubFrame(owner, 1, 0.04, 0, 0.5, false, false), CachedScrubPreviewResult::miss());
    EXPECT_FALSE(view.consumeScrubDecodeKeyframe(owner, 1));
    EXPECT_TRUE(api.records.empty());
}

} // namespace
} // namespace orvan
