// Cached scrub previews and step neighbours against a scripted engine
// framework: what is sent, and what becomes of the slots.
#include "DecoderTestSupport.hpp"
#include "FramePipelineTestAccess.hpp"
#include "Rendering/Pipeline/Backend/GLFrameRenderBackend.hpp"
#include "ScrubCacheFixture.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>

namespace orvan {
namespace {

using namespace orvan::test;
using Call = FakeMPVRenderAPI::Call;
using Kind = CachedScrubPreviewResult::Kind;
using Evidence = PositionAdmissionContracts::PositionEvidence;

// Plain integers, so that they compare directly with the parameter types the fake records,
// including the framework's own types that libmpv's enum does not have.
constexpr int fbo = MPV_RENDER_PARAM_OPENGL_FBO;
constexpr int flip = MPV_RENDER_PARAM_FLIP_Y;
constexpr int previewList = MPVScrubCache::previewParameter;
constexpr int prefetchList = MPVScrubCache::prefetchParameter;
constexpr int orderedList = MPVScrubCache::orderedPreviewParameter;

// The slot picture of the state that a preview may change.
struct SlotPicture {
    // Storage, fences and sampled positions are not part of the comparison. A test that cares
    // about them has to check them separately, as the readiness test does with the allocation
    // count.
    std::vector<FrameSlotContent> contents;
    std::optional<FrameSlotIndex> held;
    std::optional<FrameSlotIndex> retained;
    std::optional<FrameSlotIndex> rollback;
    std::optional<FrameSlotIndex> published;
    std::uint64_t serial = 0;
    bool operator==(const SlotPicture&) const = default;
};

// Copies the values out of the state, so a picture taken before a preview can be compared with one
// taken after it.
SlotPicture picture(const FramePipelineState& state)
{
    SlotPicture result { {}, state.heldPresentationSlot, state.retainedPresentationSlot, state.stepRollbackSlot,
        state.publishedSlot, state.publicationSerial };
    for (const auto& slot : state.frameSlots)
        result.contents.push_back(slot.content);
    return result;
}

class CachedScrubPreview : public ScrubCacheFixture {
protected:
    // Sets the retained slot directly, without going through a presentation. The slot is looked up
    // before the state is entered, so the serial has to be in a slot already when this is called.
    void retain(std::uint64_t serial)
    {
        const auto slot = slotOf(serial);
        FramePipelineTestAccess::withState(*pipeline, [slot](FramePipelineState& current) { current.retainedPresentationSlot = slot; });
    }
};

TEST_F(CachedScrubPreview, DrawnPictureBecomesTheOwnersHeldPictureWithoutBeingDelivered)
{
    renderFrame(); // serial 2 in slot 1, to be retained
    // Serial 2 is now both held and published, and serial 1 is retained. The preview therefore has
    // to find a further slot and leave these two pictures alone.
    hold(scrub(), 2);
    retain(1);
    const auto deliveredBefore = delivered.size();
    drawsAt(4.96);

    // The arguments reappear in the lists checked below: 5.0 is the position asked for, 0.5 goes
    // into the preview and prefetch lists, 0.75 leads the prefetch list and 4.0 the ordering list.
    // The two flags are partial coverage and refresh.
    const auto result = view->previewCachedScrubFrame(scrub(), 5.0, 0.5, 0.75, 4.0, false, false);
    run();

    ASSERT_EQ(result.kind(), Kind::frame);
    EXPECT_EQ(*result.picture(), (PresentationFrame { 3, Evidence::sampled(4.96) }));
    const auto after = state();
    const auto slot = slotOf(3);
    ASSERT_TRUE(slot);
    // The hold moves from serial 2 to the new picture, while the published slot stays at 2. Code
    // that takes the latest serial to be the published slot's would be wrong here: the preview
    // uses up serial 3 as well.
    EXPECT_EQ(after.heldPresentationSlot, slot);
    EXPECT_EQ(after.publishedSlot, slotOf(2)) << "a preview is not a publication of the engine's stream";
    EXPECT_EQ(after.retainedPresentationSlot, slotOf(1)) << "an ordered preview keeps the retained picture";
    EXPECT_EQ(after.slot(*slot).content.origin(), FramePublicationOrigin::cachedScrubPreview(scrub()));
    EXPECT_TRUE(after.slot(*slot).readyFence.has_value());
    EXPECT_EQ(after.sampledPositions.at(3), 4.96);
    // The new picture reaches the screen by asking for a redisplay, not by being delivered like a
    // frame of the stream.
    EXPECT_EQ(delivered.size(), deliveredBefore);
    EXPECT_EQ(redisplays, 1);

    const auto renders = api.calls(Call::render);
    ASSERT_EQ(renders.size(), 1u);
    const auto& sent = renders[0];
    // The order of the parameters is checked too, not just their presence.
    EXPECT_EQ(sent.types(), (std::vector<int> { fbo, flip, previewList, prefetchList, orderedList }));
    EXPECT_EQ(sent.target->fbo, static_cast<int>(after.slot(*slot).framebuffer));
    EXPECT_EQ(sent.target->w, 1280);
    EXPECT_EQ(sent.target->h, 720);
    EXPECT_EQ(sent.target->internal_format, 0);
    const auto& preview = sent.find(previewList)->list;
    EXPECT_EQ(preview[0], 5.0);
    // The 0.5 passed in is sent as 0.625, a quarter more. The prefetch list below carries it
    // unchanged as 0.5.
    EXPECT_EQ(preview[1], 0.625);
    // Element 2 starts as NaN so that an engine which writes nothing back can't be mistaken for
    // one that drew. NaN is unequal to itself, so the elements are checked singly instead of
    // comparing the whole list.
    EXPECT_TRUE(std::isnan(preview[2]));
    EXPECT_EQ(sent.find(orderedList)->list, (std::vector<double> { 4.0, 0.0, 0.0 }));
    const auto& prefetch = sent.find(prefetchList)->list;
    EXPECT_EQ(prefetch[0], 0.75);
    EXPECT_EQ(prefetch[1], 0.5);
    EXPECT_TRUE(std::isnan(prefetch[2]));
}

TEST_F(CachedScrubPreview, SendsPrefetchOnlyWithoutPartialCoverageAndOrderingOnlyWithAnOrigin)
{
    struct Case {
        const char* name;
        const char* mode;
        bool partial;
        std::optional<double> orderedFrom;
        std::vector<int> types;
        // Read only for cases that send the ordering list. In the two cases without one the 0.0
        // has no effect.
        double orderingMode;
    };
    const std::vector<Case> cases {
        { "prefetching, ordered", "prefetch", false, 4.0, { fbo, flip, previewList, prefetchList, orderedList }, 0.0 },
        { "partial coverage", "prefetch", true, 4.0, { fbo, flip, previewList, orderedList }, 1.0 },
        { "partial coverage, no origin", "prefetch", true, std::nullopt, { fbo, flip, previewList }, 0.0 },
        { "no origin", "prefetch", false, std::nullopt, { fbo, flip, previewList, prefetchList }, 0.0 },
        { "prefetch off", "cache", false, 4.0, { fbo, flip, previewList, orderedList }, 0.0 },
    };
    // One hold serves all cases: nothing is scripted as drawn, so the previews are misses and the
    // hold stays where it was. The parameters sent are recorded all the same.
    hold(scrub());
    for (const auto& entry : cases) {
        useLevel(scrubCacheLevel(12, entry.mode));
        // Cleared for each case, since the count of one render below would otherwise include the
        // earlier cases.
        api.records.clear();
        view->previewCachedScrubFrame(scrub(), 5.0, 0.04, 0.75, entry.orderedFrom, entry.partial, false);
        const auto renders = api.calls(Call::render);
        ASSERT_EQ(renders.size(), 1u) << entry.name;
        EXPECT_EQ(renders[0].types(), entry.types) << entry.name;
        if (const auto* ordered = renders[0].find(orderedList)) {
            // Element 1 of the ordering list tells the framework about partial coverage: 1.0 when
            // the caller passed it, 0.0 when not.
            EXPECT_EQ(ordered->list[1], entry.orderingMode) << entry.name;
        }
    }
}

TEST_F(CachedScrubPreview, WithoutOrderingItDropsTheRetainedPictureAndCannotBeCovered)
{
    renderFrame();
    hold(scrub(), 2);
    retain(1);
    api.writes[orderedList][2] = 1.0; // would mean coverage, had the ordering been sent

    EXPECT_EQ(view->previewCachedScrubFrame(scrub(), 5.0, 0.04, 0, std::nullopt, false, false).kind(), Kind::miss);
    // The retained picture may go only once a new one has been drawn. Dropping it before the
    // render would lose it on a miss.
    EXPECT_EQ(state().retainedPresentationSlot, slotOf(1)) << "a miss changes nothing";

    drawsAt(5.0);
    EXPECT_EQ(view->previewCachedScrubFrame(scrub(), 5.0, 0.04, 0, std::nullopt, false, false).kind(), Kind::frame);
    // The same setup with an ordering origin keeps the retained picture, as the first test shows.
    // Here there is none, so the drawn preview replaces it.
    EXPECT_FALSE(state().retainedPresentationSlot);
}

TEST_F(CachedScrubPreview, AnythingButADrawnPictureLeavesTheSlotsAsTheyWere)
{
    struct Case {
        const char* name;
        int renderResult;
        std::optional<double> drawn;
        double coverage;
        Kind expected;
    };
    // A negative render result outweighs whatever was written back, so neither coverage nor a
    // drawn position counts after a failure. After a success, 1 in the ordering list means
    // covered, and a drawn position has to be finite.
    const std::vector<Case> cases {
        { "nothing drawn", 0, std::nullopt, 0, Kind::miss },
        { "covered", 0, std::nullopt, 1, Kind::covered },
        { "coverage written by a failed render", -1, std::nullopt, 1, Kind::miss },
        { "drawn, render failed", -1, 5.0, 0, Kind::miss },
        { "drawn at infinity", 0, INFINITY, 0, Kind::miss },
    };
    hold(scrub());
    // Taken once before the loop, so a change left behind by one case would also show in the cases
    // after it.
    const auto before = picture(state());
    for (const auto& entry : cases) {
        // Values written for the previous case must not carry over. The position scripted for the
        // failed render, for example, would otherwise still be there for a later case without one.
        api.writes.clear();
        api.renderResult = entry.renderResult;
        if (entry.drawn)
            drawsAt(*entry.drawn);
        api.writes[orderedList][2] = entry.coverage;
        const auto result = view->previewCachedScrubFrame(scrub(), 5.0, 0.04, 0, 4.0, true, false);
        EXPECT_EQ(result.kind(), entry.expected) << entry.name;
        EXPECT_EQ(picture(state()), before) << entry.name;
    }
    // Checked after the loop, so it covers all five cases: neither a miss nor coverage asks for a
    // redisplay.
    EXPECT_EQ(redisplays, 0);
}

TEST_F(CachedScrubPreview, RefreshWhoseReadinessCheckFailsChangesNoSlot)
{
    hold(scrub());
    drawsAt(5.0);
    // Fails the readiness question alone. The render itself is scripted to draw at 5.0, so the
    // miss can only come from the check made before it.
    api.results[MPVScrubCache::scrubPreviewReadyParameter] = -1;
    const auto before = picture(state());
    const auto allocations = script->allocations.size();

    EXPECT_EQ(view->previewCachedScrubFrame(scrub(), 5.0, 0.5, 0, 4.0, true, true).kind(), Kind::miss);

    EXPECT_EQ(picture(state()), before);
    // No slot was allocated, which shows that the check comes before a slot is prepared for the
    // preview.
    EXPECT_EQ(script->allocations.size(), allocations);
    ASSERT_EQ(api.records.size(), 1u);
    EXPECT_EQ(api.records[0].call, Call::getInfo);
    // The question carries the position, the ordering origin and the widened 0.625, the same value
    // a preview list gets for 0.5.
    EXPECT_EQ(api.records[0].parameters[0].list, (std::vector<double> { 5.0, 4.0, 0.625 }));

    // With the scripted failure removed the same request draws, so the refresh flag by itself is
    // no obstacle.
    api.results.clear();
    EXPECT_EQ(view->previewCachedScrubFrame(scrub(), 5.0, 0.5, 0, 4.0, true, true).kind(), Kind::frame);
}

TEST_F(CachedScrubPreview, OnlyTheHoldingOwnerWithAPreviewIdentityReachesTheEngine)
{
    const auto position = FramePresentationHoldOwner::positionOperation(
        PositionOperationToken(mediaSession(1), PositionOperationGeneration(4)));
    // The first two askers are not the holder: one differs just in its generation, the other in
    // its kind. The last one does hold the picture, but a position operation has no identity for
    // previews.
    const std::vector<std::pair<FramePresentationHoldOwner, FramePresentationHoldOwner>> cases {
        { scrub(5), scrub(4) }, // holder, asker
        { FramePresentationHoldOwner::logicalClock(transportToken(1)), scrub(4) },
        { position, position },
    };
    // A picture is ready to be drawn throughout, so a miss below means that the request was
    // stopped before the engine.
    drawsAt(5.0);
    for (const auto& [holder, asker] : cases) {
        hold(holder);
        EXPECT_EQ(view->previewCachedScrubFrame(asker, 5.0, 0.04, 0, 4.0, false, false).kind(), Kind::miss);
    }
    EXPECT_TRUE(api.records.empty());

    // Disables the renderer and then gives the hold to the right owner, so that ownership can't be
    // the reason for the miss.
    pipeline->configure(false, context, { 1280, 720 }, domain, false);
    hold(scrub());
    EXPECT_EQ(view->previewCachedScrubFrame(scrub(), 5.0, 0.04, 0, 4.0, false, false).kind(), Kind::miss);
    EXPECT_TRUE(api.records.empty()) << "a disabled renderer asks nothing";
}

TEST_F(CachedScrubPreview, PictureIsThrownAwayWhenTheHoldMovesDuringTheRender)
{
    hold(scrub());
    drawsAt(5.0);
    // Moves the hold to another scrub while the engine is drawing. Checking the owner before the
    // render is not enough: the result has to be checked against the hold again before it is put
    // in place.
    api.onRender = [this](const mpv_opengl_fbo&) {
        pipeline->holdPresentation(scrub(5));
    };
    const auto serial = state().publicationSerial;

    EXPECT_EQ(view->previewCachedScrubFrame(scrub(), 5.0, 0.04, 0, 4.0, false, false).kind(), Kind::miss);

    const auto after = state();
    // The discarded picture uses up no serial, and the held picture is still the one from before
    // the render.
    EXPECT_EQ(after.publicationSerial, serial);
    EXPECT_EQ(after.heldPresentationSlot, slotOf(1));
    // The slot taken for the render has to leave its writing state even though its picture is
    // thrown away.
    for (const auto& slot : after.frameSlots)
        EXPECT_FALSE(slot.content.isWriting());
}

TEST_F(CachedScrubPreview, FloatSlotOnlyWhenAScreenCanShowItAndTheEngineRendersFloat)
{
    // The screen potential and the peak are set once for both rounds, so the engine's answer about
    // float support is all that differs between them.
    pipeline->setMaximumScreenPotential(2.0);
    api.peakNits = 1000;
    drawsAt(5.0);
    hold(scrub());
    // An answer of 0 means support and a negative one means none. The float round comes first, so
    // the second also shows that neither the format nor the peak of the earlier preview is carried
    // along.
    for (const int support : { 0, -1 }) {
        api.records.clear();
        api.results[GLFrameRenderBackend::floatFrameSupportQuery] = support;
        const auto result = view->previewCachedScrubFrame(scrub(), 5.0, 0.04, 0, 4.0, true, false);
        ASSERT_EQ(result.kind(), Kind::frame);
        // The copy has to stay in a variable, because the slot below is a reference into it.
        const auto now = state();
        const auto& slot = now.slot(*slotOf(result.picture()->serial));
        const bool isFloat = support >= 0;
        EXPECT_EQ(slot.storage, isFloat ? FrameSlotStorage::rgba16f : FrameSlotStorage::rgba8);
        EXPECT_EQ(slot.peakNits, isFloat ? 1000.0f : 0.0f);
        // The peak luminance parameter goes with the float format: it is sent for rgba16f and left
        // out for rgba8.
        EXPECT_EQ(api.calls(Call::render)[0].find(FakeMPVRenderAPI::peakLuminanceParameter) != nullptr, isFloat);
    }
}

TEST_F(CachedScrubPreview, RecordsTheQueuedPrefetchAndThePublishedPreview)
{
    hold(scrub(4));
    drawsAt(4.96);
    // Element 2 of the prefetch list reports the position the framework queued. 5.75 is the
    // requested 5.0 plus the 0.75 passed as prefetch distance.
    api.writes[prefetchList][2] = 5.75;
    // Has to exist before the preview, since both events are recorded while it runs.
    TraceCapture trace;
    const auto result = view->previewCachedScrubFrame(scrub(4), 5.0, 0.04, 0.75, 4.0, false, false);
    const auto records = trace.stop({ "scrubCache.prefetchQueued", "render.texturePublished" });

    ASSERT_EQ(names(records), (std::vector<std::string> { "scrubCache.prefetchQueued", "render.texturePublished" }));
    EXPECT_EQ(records[0].generationID, 4u);
    // This record has two positions: the one drawn for the preview, 4.96, and the one queued for
    // prefetching, 5.75.
    EXPECT_EQ(records[0].position, 4.96);
    EXPECT_EQ(records[0].requestedPosition, 5.75);
    const auto& published = records[1];
    EXPECT_EQ(published.generationID, 4u);
    EXPECT_EQ(published.publicationSerial, result.picture()->serial);
    EXPECT_EQ(published.payload.at("provenanceKind"), PlaybackTraceValue("cached-scrub-preview"));
    EXPECT_EQ(published.payload.at("held"), PlaybackTraceValue(true));
    EXPECT_EQ(published.payload.at("slot"), PlaybackTraceValue(*slotOf(result.picture()->serial)));
}

// Native frame steps: a cached neighbour of the picture on screen.
class CachedNeighbour : public ScrubCacheFixture {
protected:
    // The last field names the serial the caller believes is held. The preview is refused when the
    // hold has moved on to another picture.
    static FrameStepPreviewRequest request(KeyboardNavigationDirection direction, double origin, std::uint64_t held)
    {
        return { 9, mediaSession(1), direction, origin, held };
    }
};

TEST_F(CachedNeighbour, HeldSerialMismatchAnswersNoneWithoutRendering)
{
    // The hold is on serial 1 while the request names 7. The owner and the scripted picture are
    // right, so the mismatch alone causes the refusal.
    hold(FramePresentationHoldOwner::nativeFrameStep(), 1);
    drawsAt(1.96);
    EXPECT_FALSE(view->previewCachedNeighbour(request(KeyboardNavigationDirection::backward, 2.0, 7), 0.04));
    EXPECT_TRUE(api.records.empty());
    EXPECT_EQ(immediateDisplays, 0);
}

TEST_F(CachedNeighbour, StepSeriesKeepsTheFrameItStartedFromForRollback)
{
    hold(FramePresentationHoldOwner::nativeFrameStep(), 1);
    // Remembers the slot by index. Comparing with it later shows that the rollback slot stays on
    // the starting frame and does not follow the hold.
    const auto origin = slotOf(1);
    drawsAt(1.96);

    const auto first = view->previewCachedNeighbour(request(KeyboardNavigationDirection::backward, 2.0, 1), 0.04);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (PresentationFrame { 2, Evidence::sampled(1.96) }));
    EXPECT_EQ(state().stepRollbackSlot, origin);
    EXPECT_EQ(state().heldPresentationSlot, slotOf(2));
    // A step asks for an immediate display, which is counted apart from the redisplays of scrub
    // previews.
    EXPECT_EQ(immediateDisplays, 1);
    const auto sent = api.calls(Call::render)[0];
    EXPECT_EQ(sent.types(), (std::vector<int> { fbo, flip, previewList, orderedList })) << "a step never prefetches";
    // The list carries the position stepped from, 2.0, not that of the neighbour. The framework
    // finds the neighbour itself and reports it, here as 1.96.
    EXPECT_EQ(sent.find(previewList)->list[0], 2.0);
    // Element 1 gives the direction: -1 for backward, and -2 for the forward step below. These
    // share the element with the 0 and 1 of scrub previews.
    EXPECT_EQ(sent.find(orderedList)->list, (std::vector<double> { 2.0, -1.0, 0.0 }));

    drawsAt(2.0);
    // Continues the series from the first answer: its position 1.96 is the origin and its serial 2
    // is the held one. Passing serial 1 again would be a mismatch.
    const auto second = view->previewCachedNeighbour(request(KeyboardNavigationDirection::forward, 1.96, 2), 0.04);
    ASSERT_TRUE(second);
    // Still the slot of serial 1. Taking the picture held before this step instead would make a
    // rollback stop halfway, at serial 2.
    EXPECT_EQ(state().stepRollbackSlot, origin);
    EXPECT_EQ(api.calls(Call::render)[1].find(orderedList)->list[1], -2.0);
    EXPECT_EQ(state().sampledPositions.at(second->serial), 2.0);
}

TEST_F(CachedNeighbour, NeedsNeighbourPreviewsAndTheStepsOwnHold)
{
    // A picture is scripted and the serials match, so the refusals come from the hold's kind and
    // then from the level.
    drawsAt(1.96);
    hold(FramePresentationHoldOwner::frameNavigation(), 1);
    EXPECT_FALSE(view->previewCachedNeighbour(request(KeyboardNavigationDirection::forward, 2.0, 1), 0.04));
    // Level 11 lacks neighbour previews. The hold is corrected at the same time, so this request
    // fails for the level alone.
    useLevel(scrubCacheLevel(11));
    hold(FramePresentationHoldOwner::nativeFrameStep(), 1);
    EXPECT_FALSE(view->previewCachedNeighbour(request(KeyboardNavigationDirection::forward, 2.0, 1), 0.04));
    EXPECT_TRUE(api.records.empty());
}

TEST(MPVRenderParameters, PrivateTypesReachLibMPVAsTheIntegersTheyAre)
{
    float peak = 0;
    // The first parameter has no data and the second points to a local float. The list passes that
    // pointer on without copying the number, so the float has to outlive the list.
    const auto list = libMPVRenderParameters({ { MPV_RENDER_PARAM_FLIP_Y }, { GLFrameRenderBackend::peakLuminanceParameter, &peak } });
    // Two parameters and the closing entry. The size is asserted because the entries are indexed
    // below.
    ASSERT_EQ(list.size(), 3u);
    std::vector<int> types;
    for (const auto& parameter : list) {
        // Copying the bytes avoids reading the type as an enum value, since the private number is
        // not one of libmpv's enumerators.
        int type = -1;
        std::memcpy(&type, &parameter.type, sizeof type); // read as libmpv reads it
        types.push_back(type);
    }
    EXPECT_EQ(types, (std::vector<int> { MPV_RENDER_PARAM_FLIP_Y, GLFrameRenderBackend::peakLuminanceParameter, 0 }));
    EXPECT_EQ(list[1].data, &peak);
    // The closing entry has type 0 and no data. libmpv reads a parameter array up to type 0, so
    // without it the reading would run past the end.
    EXPECT_EQ(list[2].data, nullptr);
}

} // namespace
} // namespace orvan
