// Which slot a draw shows, what it leaves in the slot, and what it traces.
#include "DecoderTestSupport.hpp"
#include "FramePipelineTestAccess.hpp"
#include "FramePipelineTestSupport.hpp"
#include "Rendering/Drawing/FramePipelineDrawing.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

using namespace orvan::test;
using Owner = FramePresentationHoldOwner;

// Replaces GPU fences with numbered handles and logs each wait and deletion, so a test can check
// exactly which fence was used. The handles are only compared, never dereferenced.
class RecordingFences final : public FrameDrawFences {
public:
    void waitOnGPU(FrameFence fence) override { waits.push_back(fence); }
    std::optional<FrameFence> fenceAndFlush() override
    {
        // Lets a test play the case where no fence can be made; the draw then has nothing to store
        // in the slot.
        if (!makesFences)
            return std::nullopt;
        return reinterpret_cast<FrameFence>(next++);
    }
    void deleteFence(FrameFence fence) override { deleted.push_back(fence); }

    bool makesFences = true;
    // Grows by one per fence, so each handle is distinct. The start lies well above the ready
    // fences, which publish() numbers from 0x5000, so the two kinds cannot be confused in the
    // logs.
    std::uintptr_t next = 0x9000;
    std::vector<FrameFence> waits;
    std::vector<FrameFence> deleted;
};

// The arguments of one call to the draw callback.
struct Drawn {
    std::uint32_t texture = 0;
    FrameRenderSize size;
    float peakNits = 0;
};

// Runs FramePipelineDrawing against a pipeline with a fake backend. No frame is rendered: tests
// write slots and holds straight into the state, draw, and then compare the callback's arguments,
// the fence logs and a copy of the state.
class FramePipelineDrawingTest : public ::testing::Test {
protected:
    FramePipelineDrawingTest()
    {
        pipeline = MPVFramePipeline::create(std::make_unique<FakeFrameRenderBackend>(std::make_shared<FakeRenderScript>()),
            std::make_unique<ManualTaskQueue>(scheduler));
        FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& state) {
            state.configuration.enabled = true;
            for (FrameSlotIndex index = 0; index < 5; ++index) {
                // The texture number names the slot: a draw of slot 3 reports texture 103.
                state.slot(index).texture = 100 + static_cast<std::uint32_t>(index);
                state.slot(index).size = { 1280, 720 };
            }
        });
    }

    // Puts publication `serial` into the slot, as the render queue does.
    void publish(FrameSlotIndex slot, std::uint64_t serial, float peakNits = 0)
    {
        FramePipelineTestAccess::withState(*pipeline, [&](FramePipelineState& state) {
            state.slot(slot).content = FrameSlotContent::published(serial);
            // The handle carries the serial, so publication 7 is recognised by a wait on 0x5007.
            state.slot(slot).readyFence = reinterpret_cast<FrameFence>(0x5000 + serial);
            state.slot(slot).peakNits = peakNits;
            // The slot and serial change in the same state access as the content, so they always
            // agree. Slots published earlier keep their content, which the tests with a held slot
            // depend on.
            state.publishedSlot = slot;
            state.publicationSerial = serial;
        });
    }

    // Fences are kept per context, not per surface, and the context defaults to the main one even
    // for a projection draw. Tests that need two contexts pass the second explicitly.
    bool draw(FramePresentationSurface surface, const void* context = &mainContext)
    {
        return drawing.drawLatestFrame(*pipeline, surface, context, fences, [this](std::uint32_t texture, FrameRenderSize size, float peak) {
            drawn.push_back({ texture, size, peak });
        });
    }

    FramePipelineState state() const
    {
        // Returns a copy, so a snapshot taken before a later draw or publication does not change
        // with it.
        return pipeline->inspect([](const FramePipelineState& current) { return current; });
    }

    // Only the addresses of these two matter: they stand for two drawing contexts, and distinct
    // objects have distinct addresses even with equal values.
    static inline const int mainContext = 0;
    static inline const int projectionContext = 0;
    // Declared before the pipeline because the constructor passes it to the pipeline's task queue.
    // Members are destroyed in reverse order, so the fixture releases its pipeline first.
    ManualScheduler scheduler;
    std::shared_ptr<MPVFramePipeline> pipeline;
    FramePipelineDrawing drawing;
    RecordingFences fences;
    std::vector<Drawn> drawn;
};

TEST_F(FramePipelineDrawingTest, DrawsThePublishedSlotBehindItsReadyFence)
{
    EXPECT_FALSE(draw(FramePresentationSurface::main)) << "nothing published yet";
    EXPECT_FALSE(state().drawnPresentation.main);

    publish(2, 7, 0);
    ASSERT_TRUE(draw(FramePresentationSurface::main));
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture, 102u);
    EXPECT_EQ(drawn[0].size, (FrameRenderSize { 1280, 720 }));
    EXPECT_EQ(fences.waits, std::vector { reinterpret_cast<FrameFence>(0x5007) });
    const auto after = state();
    EXPECT_EQ(after.drawnPresentation.main, (FramePresentationDrawState::Selection { 2, 7 }));
    // The reader count is back at zero once the draw returns; from then on the single reader fence
    // is what marks the slot as still in use by the GPU.
    EXPECT_EQ(after.slot(2).readers, 0);
    EXPECT_EQ(after.slot(2).readerFences.size(), 1u);
    EXPECT_TRUE(after.slot(2).readyFence) << "the draw never deletes the ready fence";
}

TEST_F(FramePipelineDrawingTest, AHoldWithoutAHeldSlotDrawsNothingThoughANewerFrameExists)
{
    publish(1, 3);
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& state) {
        state.presentationHold.acquire(Owner::frameNavigation());
        state.heldPresentationSlot.reset();
    });
    // Neither surface may fall back to slot 1, although it is published and ready. Returning false
    // also leaves both selections empty.
    for (auto surface : { FramePresentationSurface::main, FramePresentationSurface::projection })
        EXPECT_FALSE(draw(surface));
    EXPECT_TRUE(drawn.empty());
    EXPECT_FALSE(state().drawnPresentation.main);
    EXPECT_FALSE(state().drawnPresentation.projection);
}

TEST_F(FramePipelineDrawingTest, AHeldSlotStaysOnScreenWhileNewerFramesArePublished)
{
    TraceCapture trace;
    publish(0, 4);
    // The hold is taken on slot 0 before serial 5 goes into slot 3, so the held and latest
    // pictures differ. Only serial 4 gets a sampled position.
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& state) {
        state.presentationHold.acquire(Owner::settledPause(9));
        state.heldPresentationSlot = 0;
        state.sampledPositions[4] = 1.2;
    });
    publish(3, 5);
    ASSERT_TRUE(draw(FramePresentationSurface::main));
    // Texture 100 is slot 0; the newer frame would have reported 103.
    EXPECT_EQ(drawn.back().texture, 100u);

    const auto records = trace.stop({ "render.draw" });
    ASSERT_EQ(records.size(), 1u);
    const auto& payload = records[0].payload;
    EXPECT_EQ(records[0].publicationSerial, 4u);
    EXPECT_EQ(payload.at("held"), PlaybackTraceValue(true));
    EXPECT_EQ(payload.at("heldSerial"), PlaybackTraceValue(4));
    EXPECT_EQ(payload.at("drawnSerial"), PlaybackTraceValue(4));
    EXPECT_EQ(payload.at("latestSerial"), PlaybackTraceValue(5));
    // Positions are looked up by serial: 4 finds 1.2, while 5 has no entry and is traced as null
    // instead of borrowing the held frame's position.
    EXPECT_EQ(payload.at("drawnSerialSampledTimePos"), PlaybackTraceValue(1.2));
    EXPECT_EQ(payload.at("latestSerialSampledTimePos"), PlaybackTraceValue::null());
    EXPECT_EQ(payload.at("presentationOwner"), PlaybackTraceValue("settledPause"));
    EXPECT_EQ(payload.at("provenanceKind"), PlaybackTraceValue("unattributed"));
    EXPECT_EQ(payload.at("surface"), PlaybackTraceValue("main"));
    for (const char* key : { "transportMode", "requestedRate", "mpvSpeed", "transportGeneration" })
        EXPECT_EQ(payload.at(key), PlaybackTraceValue::null()) << key << " without a transport provider";
}

TEST_F(FramePipelineDrawingTest, TracesTheTransportSnapshotWhenAProviderIsSet)
{
    TraceCapture trace;
    publish(0, 1);
    // The provider must be in place before the draw, since the draw's trace record takes its
    // transport fields from it. The empty optional is the speed, which has to appear as null.
    pipeline->transportTraceSnapshot = [] {
        return RenderTransportTraceSnapshot { "engineDriven", 1.0, std::nullopt, 3, 77 };
    };
    ASSERT_TRUE(draw(FramePresentationSurface::projection));
    const auto records = trace.stop({ "render.draw" });
    ASSERT_EQ(records.size(), 1u);
    const auto& payload = records[0].payload;
    EXPECT_EQ(payload.at("transportMode"), PlaybackTraceValue("engineDriven"));
    EXPECT_EQ(payload.at("requestedRate"), PlaybackTraceValue(1.0));
    EXPECT_EQ(payload.at("mpvSpeed"), PlaybackTraceValue::null());
    EXPECT_EQ(payload.at("transportGeneration"), PlaybackTraceValue(3));
    EXPECT_EQ(payload.at("heldSerial"), PlaybackTraceValue::null());
    EXPECT_EQ(payload.at("surface"), PlaybackTraceValue("projection"));
    // This key is left out altogether, unlike the speed above, which is present with a null value.
    EXPECT_EQ(payload.count("pipelineLineageID"), 0u);
}

TEST_F(FramePipelineDrawingTest, AProjectionDrawNeverChangesTheMainSelection)
{
    publish(1, 2);
    ASSERT_TRUE(draw(FramePresentationSurface::main));
    // Uses another slot as well as another serial, so a selection written to the wrong surface
    // shows in both numbers: main must stay at slot 1, serial 2, while projection moves to slot 3,
    // serial 3.
    publish(3, 3);
    ASSERT_TRUE(draw(FramePresentationSurface::projection, &projectionContext));
    const auto after = state();
    EXPECT_EQ(after.drawnPresentation.main, (FramePresentationDrawState::Selection { 1, 2 }));
    EXPECT_EQ(after.drawnPresentation.projection, (FramePresentationDrawState::Selection { 3, 3 }));
}

// A read of the picture into a framebuffer that is not shown (a grab while
// the view's own surface shows it) draws what a draw would show now behind
// its fences, but names nothing drawn on the surface and traces no draw:
// otherwise the surface would take a picture it has still to draw for one
// already on screen.
TEST_F(FramePipelineDrawingTest, AReadBackDrawsThePictureButRecordsAndTracesNoDraw)
{
    publish(1, 2);
    ASSERT_TRUE(draw(FramePresentationSurface::main));
    publish(3, 3);
    // Capturing starts after the ordinary draw, whose record would otherwise make the result
    // non-empty.
    TraceCapture trace;
    ASSERT_TRUE(drawing.drawLatestFrame(
        *pipeline, FramePresentationSurface::main, &projectionContext, fences,
        [this](std::uint32_t texture, FrameRenderSize size, float peak) { drawn.push_back({ texture, size, peak }); },
        FramePipelineDrawing::Purpose::readBack));
    EXPECT_TRUE(trace.stop({ "render.draw" }).empty());
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].texture, 103u) << "the picture a draw would show now";
    const auto after = state();
    EXPECT_EQ(after.drawnPresentation.main, (FramePresentationDrawState::Selection { 1, 2 }));
    EXPECT_EQ(after.slot(3).readers, 0);
    EXPECT_EQ(after.slot(3).readerFences.size(), 1u) << "the read is fenced as any draw";
    // Main last drew serial 2 while serial 3 is presentable, so the surface still has a picture to
    // draw. Had the read been recorded as a draw, this would be true and the new frame could be
    // missed.
    EXPECT_FALSE(FramePipelineDrawing::showsPresentableFrame(after, FramePresentationSurface::main));
}

TEST_F(FramePipelineDrawingTest, ARedrawnSlotKeepsOneReaderFencePerDrawingContext)
{
    publish(0, 1);
    // Five rounds in two contexts make ten fences. Each new fence replaces the earlier one of its
    // own context, so two remain in the slot and eight are deleted.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(draw(FramePresentationSurface::main, &mainContext));
        ASSERT_TRUE(draw(FramePresentationSurface::projection, &projectionContext));
    }
    auto after = state();
    ASSERT_EQ(after.slot(0).readerFences.size(), 2u);
    EXPECT_EQ(fences.deleted.size(), 8u) << "every superseded fence is deleted";
    // A fence still stored in the slot must not be among the deleted ones, or a later wait would
    // use a dead handle.
    for (auto fence : after.slot(0).readerFences)
        EXPECT_EQ(std::count(fences.deleted.begin(), fences.deleted.end(), fence), 0);

    // The render queue took the fences when it reused the slot: a later
    // draw of the new publication must not delete what it no longer owns.
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& state) { state.slot(0).readerFences.clear(); });
    // Counted after the slot was emptied, so the comparison below covers only the next draw, which
    // finds no fence of its own to replace.
    const auto deletedBefore = fences.deleted.size();
    publish(0, 2);
    ASSERT_TRUE(draw(FramePresentationSurface::main, &mainContext));
    EXPECT_EQ(fences.deleted.size(), deletedBefore);
    EXPECT_EQ(state().slot(0).readerFences.size(), 1u);
}

TEST_F(FramePipelineDrawingTest, ADrawWithoutAFenceOrTargetStillCountsAsDrawn)
{
    publish(4, 6);
    // Neither a missing fence nor a null callback makes the draw fail: it returns true, drops its
    // reader count and records the selection, but leaves no reader fence behind.
    fences.makesFences = false;
    EXPECT_TRUE(drawing.drawLatestFrame(*pipeline, FramePresentationSurface::main, &mainContext, fences, nullptr));
    const auto after = state();
    EXPECT_TRUE(after.slot(4).readerFences.empty());
    EXPECT_EQ(after.slot(4).readers, 0);
    EXPECT_EQ(after.drawnPresentation.main, (FramePresentationDrawState::Selection { 4, 6 }));
}

TEST_F(FramePipelineDrawingTest, OnlyAFloatFrameWithAPeakIsLinear)
{
    struct Case {
        const char* name;
        float peakNits;
        bool enabled;
        bool held;
        bool expected;
    };
    // The answer is true only for a peak above zero in an enabled pipeline. A peak of 0 marks an
    // 8-bit frame, and disabling the pipeline overrides even a peak of 1000.
    const Case cases[] = {
        { "8-bit frame", 0, true, false, false },
        { "float frame", 1000, true, false, true },
        { "disabled pipeline", 1000, false, false, false },
        { "held slot is 8-bit", 0, true, true, false },
    };
    for (const auto& test : cases) {
        publish(2, 8, test.peakNits);
        FramePipelineTestAccess::withState(*pipeline, [&](FramePipelineState& state) {
            state.configuration.enabled = test.enabled;
            // All rows share one pipeline, so each starts by dropping any hold; the row that needs
            // one acquires it afterwards.
            state.presentationHold.reset();
            if (test.held) {
                state.presentationHold.acquire(Owner::frameNavigation());
                // Points the hold at slot 1 with serial 7, while the published frame is serial 8
                // in slot 2.
                state.heldPresentationSlot = 1;
                state.slot(1).content = FrameSlotContent::published(7);
                state.slot(1).peakNits = 0;
            }
        });
        EXPECT_EQ(pipeline->inspect([](const FramePipelineState& state) {
            return FramePipelineDrawing::presentableFrameIsLinear(state);
        }),
            test.expected)
            << test.name;
    }
}

} // namespace
} // namespace orvan
