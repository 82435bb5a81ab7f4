/*
 * Drives the frame pipeline step by step with a scripted render backend, a manual task queue and a
 * clock the test advances, so that each pass of the render loop happens when the test says so. A
 * test sets the script or edits the pipeline's state, asks for a render or a capture, runs the
 * queue and then the main thread's events, and compares the script's counters, the delivered
 * serials and a copy of the state. Most tests begin with enable(), whose forced render publishes
 * serial 1, so the serials they expect count on from there. One test uses the real render queue
 * instead.
 */
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "FramePipelineTestAccess.hpp"
#include "FramePipelineTestSupport.hpp"
#include "Rendering/Frames/Render/FrameRenderQueue.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Owner = FramePresentationHoldOwner;

// Records the trace while it lives.
class RenderTrace final {
public:
    // The observer is installed before the recorder starts, so the first record is not missed. It
    // captures this object, which therefore has to remove it again before going away.
    RenderTrace()
    {
        PlaybackTrace::shared().setRecordObserver([this](const PlaybackTraceRecord& record) {
            std::lock_guard guard(mutex_);
            records_.push_back(record);
        });
        PlaybackTrace::shared().start(std::filesystem::path(folder_.path().toStdString()) / "trace.jsonl");
    }
    ~RenderTrace() { stop(); }

    // The recorder is stopped and the observer removed before the lock is taken, because the
    // observer takes the same lock to store a record. The result is a copy, so the destructor can
    // run this again after a test has already called it.
    std::vector<PlaybackTraceRecord> stop()
    {
        PlaybackTrace::shared().stop(false);
        PlaybackTrace::shared().setRecordObserver({});
        std::lock_guard guard(mutex_);
        return records_;
    }

    static long count(const std::vector<PlaybackTraceRecord>& records, const std::string& name)
    {
        return std::count_if(records.begin(), records.end(), [&](const auto& record) { return record.name == name; });
    }

private:
    QTemporaryDir folder_;
    std::mutex mutex_;
    std::vector<PlaybackTraceRecord> records_;
};

class FramePipeline : public ::testing::Test {
protected:
    // The callbacks are set before any test configures the pipeline, so that the publication of
    // serial 1 is recorded too. They only store what they receive; the tests compare the lists
    // afterwards.
    FramePipeline()
    {
        auto ownedQueue = std::make_unique<ManualTaskQueue>(scheduler);
        queue = ownedQueue.get();
        pipeline = MPVFramePipeline::create(std::make_unique<FakeFrameRenderBackend>(script), std::move(ownedQueue));
        pipeline->onFramePublished = [this](std::uint64_t serial, std::optional<TransportOperationToken>) {
            delivered.push_back(serial);
        };
        pipeline->onCaptureRejected = [this](const CausalFrameCapture&) { ++captureRejections; };
        pipeline->onMediaLoadFrameCaptured = [this](std::optional<std::uint64_t> serial, const MediaSessionID&,
                                                 const MPVDecoderFrameEvidence&) { mediaLoadReports.push_back(serial); };
        pipeline->onPositionFramePublished = [this](std::uint64_t serial, const PositionPublicationProvenance&,
                                                 const MPVDecoderFrameEvidence&) { positionFrames.push_back(serial); };
    }

    // Configures a full-size output and runs the pass this causes. With the default script it
    // leaves serial 1 published in slot 0.
    void enable()
    {
        pipeline->configure(true, context, { 1280, 720 }, domain, false);
        run();
    }
    // The queue goes first, because its jobs post the callbacks that processEvents then delivers
    // on this thread. Running only the queue leaves deliveries pending, which
    // BurstOfFramesIsDeliveredOnce relies on.
    void run()
    {
        queue->runAll();
        QCoreApplication::processEvents();
    }
    // A slot with a reader may not be drawn into, so after this the render loop finds nowhere to
    // write. Tests free a single slot by setting its readers back to 0.
    void protectAllSlots()
    {
        FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& state) {
            for (auto& slot : state.frameSlots)
                slot.readers = 1;
        });
    }
    // Returns a copy taken at the time of the call; it does not follow later passes, so tests call
    // it again after each run.
    FramePipelineState state() const
    {
        return pipeline->inspect([](const FramePipelineState& current) { return current; });
    }

    ManualScheduler scheduler;
    std::shared_ptr<FakeRenderScript> script = std::make_shared<FakeRenderScript>();
    // Owned by the pipeline and valid only as long as that pipeline lives. A test that replaces
    // the pipeline must replace this pointer with it.
    ManualTaskQueue* queue = nullptr;
    std::shared_ptr<MPVFramePipeline> pipeline;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = makeDomain();
    mpv_render_context* context = fakeRenderContext();
    std::vector<std::uint64_t> delivered;
    std::vector<std::optional<std::uint64_t>> mediaLoadReports;
    std::vector<std::uint64_t> positionFrames;
    int captureRejections = 0;
};

TEST_F(FramePipeline, EnablingForcesOneRenderEvenWithoutANewFrame)
{
    script->newFrame = false;
    enable();
    EXPECT_EQ(script->renders, 1);
    EXPECT_EQ(delivered, (std::vector<std::uint64_t> { 1 }));
    EXPECT_FALSE(state().workerScheduled);
}

TEST_F(FramePipeline, NothingNewAndNothingForcedRendersNothing)
{
    enable();
    script->newFrame = false;
    pipeline->requestRender(context);
    run();
    EXPECT_EQ(script->renders, 1);
    EXPECT_EQ(state().publicationSerial, 1u);
    const auto now = state();
    // The only render filled one slot, and the four others were never touched.
    EXPECT_EQ(std::count_if(now.frameSlots.begin(), now.frameSlots.end(), [](const auto& slot) { return slot.content.isVacant(); }), 4);
}

TEST_F(FramePipeline, PendingCaptureIsRenderedByForceOnTheNextPass)
{
    enable();
    script->newFrame = false;
    const auto capture = positionCapture(domain, 1.5);
    // The capture is put into the state directly, without publishCurrentFrame, so that it is
    // already waiting when an ordinary update brings nothing new.
    FramePipelineTestAccess::withState(*pipeline, [&](FramePipelineState& current) {
        current.causalPublicationLease.expect(capture.provenance, capture.evidence);
        // On screen, the engine's last picture cannot be taken over.
        current.drawnPresentation.record(FramePresentationSurface::main, *current.publishedSlot, 1);
    });
    pipeline->requestRender(context);
    run();
    // One update comes from enabling, one from the pass that found nothing new and one from the
    // pass that then rendered by force.
    EXPECT_EQ(script->frameUpdates, 3) << "the skipped pass re-armed demand";
    EXPECT_EQ(script->renders, 2);
    EXPECT_EQ(positionFrames, (std::vector<std::uint64_t> { 2 }));
    EXPECT_EQ(pipeline->sampledPosition(2, mediaSession(1)), 1.5);
}

// A capture for which the engine has nothing new takes the picture the
// engine rendered last, in its slot, instead of rendering it again; that
// slot keeps its earlier publication until the capture's is taken.
TEST_F(FramePipeline, CaptureWithNothingNewTakesTheEnginesLastPicture)
{
    // arrange changes the state after serial 1 is published and before the capture is requested.
    // shares tells whether the capture must reuse the slot of serial 1 or be rendered into
    // another.
    struct Case {
        std::string name;
        bool newFrame;
        std::function<void(FramePipelineState&)> arrange;
        bool shares;
    };
    const std::vector<Case> cases {
        { "nothing new", false, [](FramePipelineState&) {}, true },
        { "a new frame", true, [](FramePipelineState&) {}, false },
        { "the picture is on screen", false,
            [](FramePipelineState& state) {
                state.drawnPresentation.record(FramePresentationSurface::main, *state.publishedSlot, 1);
            },
            false },
        { "the picture is held", false,
            [](FramePipelineState& state) {
                state.presentationHold.acquire(Owner::frameNavigation());
                state.heldPresentationSlot = state.publishedSlot;
            },
            false },
        { "the screens changed", false, [](FramePipelineState& state) { state.maximumScreenPotential = 2; }, false },
        { "a native step's candidate", false,
            [](FramePipelineState& state) {
                state.presentationHold.acquire(Owner::nativeFrameStep());
                state.retainedPresentationSlot = state.publishedSlot;
            },
            true },
        { "a media replacement's picture", false,
            [](FramePipelineState& state) {
                state.presentationHold.acquire(Owner::mediaReplacement());
                state.retainedPresentationSlot = state.publishedSlot;
            },
            false },
    };
    // Every case gets a pipeline of its own, so no hold, drawn slot or serial carries over and the
    // capture is serial 2 each time. The position callback has to be set again, since the fixture
    // set it on the pipeline that is replaced here.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        script = std::make_shared<FakeRenderScript>();
        auto ownedQueue = std::make_unique<ManualTaskQueue>(scheduler);
        queue = ownedQueue.get();
        pipeline = MPVFramePipeline::create(std::make_unique<FakeFrameRenderBackend>(script), std::move(ownedQueue));
        positionFrames.clear();
        pipeline->onPositionFramePublished = [this](std::uint64_t serial, const PositionPublicationProvenance&,
                                                 const MPVDecoderFrameEvidence&) { positionFrames.push_back(serial); };
        enable();
        const auto first = *state().publishedSlot;
        FramePipelineTestAccess::withState(*pipeline, test.arrange);
        script->newFrame = test.newFrame;
        const auto provenance = positionProvenance(1.5);
        pipeline->publishCurrentFrame(provenance, seekEvidence(domain, 1.5));
        run();

        ASSERT_EQ(positionFrames, (std::vector<std::uint64_t> { 2 }));
        // Sharing adds a serial but no render, so the count stays at the one render from enabling.
        EXPECT_EQ(script->renders, test.shares ? 1 : 2);
        const auto leased = state().causalPublicationLease.protectedSlot();
        ASSERT_TRUE(leased);
        EXPECT_EQ(*leased == first, test.shares);
        EXPECT_EQ(pipeline->framePublicationOrigin(2)->kind(), "seek-boundary-capture");
        EXPECT_EQ(pipeline->sampledPosition(2, mediaSession(1)), 1.5);
        if (!test.shares)
            continue;
        EXPECT_TRUE(state().slot(first).content.contains(1)) << "the earlier publication stays until it is taken";
        // Accepting is what moves the slot from serial 1 to serial 2; after it, the origin of
        // serial 1 is forgotten.
        EXPECT_TRUE(pipeline->acceptCausalPublication(std::nullopt, CausalFramePublicationProvenance::position(provenance), 2));
        EXPECT_TRUE(state().slot(first).content.contains(2));
        EXPECT_EQ(state().publishedSlot, first);
        EXPECT_FALSE(pipeline->framePublicationOrigin(1));
    }
}

// A shared publication is taken by whoever shows it by serial, and one that
// is dropped leaves the slot with the picture it had.
TEST_F(FramePipeline, ASharedCapturesSlotChangesOnlyWhenTheCaptureIsTaken)
{
    enable();
    const auto first = *state().publishedSlot;
    script->newFrame = false;
    const auto provenance = positionProvenance(1.5);
    const auto evidence = seekEvidence(domain, 1.5);

    pipeline->publishCurrentFrame(provenance, evidence);
    run();
    ASSERT_EQ(positionFrames, (std::vector<std::uint64_t> { 2 }));
    // Dropping the capture gives up serial 2 for good: the slot keeps serial 1, and a late attempt
    // to accept serial 2 is refused.
    pipeline->discardFramePublication(2, evidence);
    EXPECT_TRUE(state().slot(first).content.contains(1));
    EXPECT_FALSE(pipeline->framePublicationOrigin(2));
    EXPECT_FALSE(pipeline->acceptCausalPublication(std::nullopt, CausalFramePublicationProvenance::position(provenance), 2));

    // Held as a seek holds: the engine's next picture goes to another slot,
    // and the capture that follows shares that one.
    pipeline->holdPresentation(Owner::frameNavigation());
    script->newFrame = true;
    pipeline->requestRender(context);
    run();
    const auto second = *state().publishedSlot;
    ASSERT_NE(second, first);
    script->newFrame = false;
    pipeline->publishCurrentFrame(provenance, evidence);
    run();
    // The ordinary render took serial 3, so the second capture is 4. Only serials 1 and 3 were
    // rendered; 2 and 4 shared their slots, which is why the render count is 2.
    ASSERT_EQ(positionFrames, (std::vector<std::uint64_t> { 2, 4 }));
    EXPECT_EQ(script->renders, 2);
    // Pinning by serial takes the shared publication just as accepting does: the slot now carries
    // 4, and the hold moves to it.
    ASSERT_TRUE(pipeline->pinPresentation(Owner::frameNavigation(), 4));
    EXPECT_TRUE(state().slot(second).content.contains(4));
    EXPECT_EQ(state().heldPresentationSlot, second);
}

// A paused load's capture comes after the engine has rendered the new
// media's first picture: with nothing new since, the capture takes that
// picture, while the picture on screen stays held until it is accepted.
TEST_F(FramePipeline, AMediaLoadCaptureWithNothingNewTakesTheEnginesLastPicture)
{
    enable();
    const auto shown = *state().publishedSlot;
    // Marks the first slot as the one on screen. The next render must then go elsewhere, and the
    // hold taken later keeps this slot rather than the one published last.
    FramePipelineTestAccess::withState(*pipeline, [shown](FramePipelineState& current) {
        current.drawnPresentation.record(FramePresentationSurface::main, shown, 1);
    });
    pipeline->requestRender(context);
    run();
    const auto loaded = *state().publishedSlot;
    ASSERT_NE(loaded, shown);
    const auto owner = Owner::settledPause(1);
    pipeline->holdPresentation(owner);
    script->newFrame = false;
    const auto load = mediaLoadCapture(domain, 0);
    pipeline->captureMediaLoadFrame(*load.provenance.mediaLoadID(), load.evidence);
    run();

    ASSERT_EQ(mediaLoadReports, (std::vector<std::optional<std::uint64_t>> { 3 }));
    EXPECT_EQ(script->renders, 2);
    EXPECT_EQ(state().causalPublicationLease.protectedSlot(), loaded);
    EXPECT_TRUE(state().slot(loaded).content.contains(2)) << "the earlier publication stays until it is taken";
    EXPECT_EQ(state().heldPresentationSlot, shown);
    // Until this call the old picture is held while the lease protects the loaded one. Accepting
    // gives the slot serial 3 and moves the hold to it in one step.
    ASSERT_TRUE(pipeline->acceptMediaLoadFrame(mediaSession(1), 3, owner, load.evidence));
    EXPECT_TRUE(state().slot(loaded).content.contains(3));
    EXPECT_EQ(state().heldPresentationSlot, loaded);
}

// Another context's update (an engine loading beside the one on screen) is
// answered, so that engine goes on, but renders nothing.
TEST_F(FramePipeline, UpdatesForOtherContextsOrWithoutASizeTakeNoJob)
{
    // With a width of 0 there is nothing to draw into, so the demand from enabling waits without
    // the engine being asked.
    pipeline->configure(true, context, { 0, 720 }, domain, false);
    run();
    EXPECT_EQ(script->frameUpdates, 0);
    EXPECT_FALSE(state().workerScheduled);
    pipeline->configure(true, context, { 640, 360 }, domain, false);
    const auto other = fakeRenderContext(0x7002);
    pipeline->requestRender(other);
    run();
    const auto updates = [&](mpv_render_context* of) {
        return std::count(script->updatedContexts.begin(), script->updatedContexts.end(), of);
    };
    EXPECT_EQ(updates(context), 1) << "the new size alone forces nothing; the pending demand renders";
    EXPECT_EQ(updates(other), 1);
    // Both contexts were answered once, but only the configured one was drawn.
    EXPECT_EQ(script->renders, 1);
}

// An engine loading beside the one on screen lets a frame that is not
// rendered go as shown after a moment, and no longer calls it new: the
// first render of it, once its context is active, is the new frame the
// screen has not had (what ends a renderer switch). Only a new frame
// counts, and only for the context that announced it.
TEST_F(FramePipeline, AFrameAnnouncedWhileItsContextWasInactiveIsNewAtItsFirstActiveRender)
{
    // announced is the flag value the script reports with the frame, 1 for a new frame and 3 for a
    // redraw. first is what the first publication after the switch must say about itself.
    const struct {
        const char* name;
        std::uint64_t announced;
        bool contextFreed;
        FramePublicationUpdate first;
    } cases[] = {
        { "a new frame", 1, false, FramePublicationUpdate::newFrame },
        { "only a redraw", 3, false, FramePublicationUpdate::unavailable },
        { "a new frame of a freed context", 1, true, FramePublicationUpdate::unavailable },
    };
    std::uintptr_t address = 0x7100;
    for (const auto& each : cases) {
        // The cases share one pipeline, so each takes an address not used before; otherwise an
        // announcement remembered from an earlier case could be counted again.
        const auto other = fakeRenderContext(++address);
        pipeline->configure(true, context, { 1280, 720 }, domain, false);
        script->newFrame = true;
        script->nextFrameFlags = each.announced;
        pipeline->requestRender(other);
        run();
        if (each.contextFreed)
            pipeline->forgetRenderContext(other);
        // The engine has let it go: nothing is pending any more.
        script->newFrame = false;
        script->nextFrameFlags = 0;
        // Makes the other context the active one. Its first publication is judged by what was
        // remembered while it was inactive, as the script now reports nothing new.
        pipeline->configure(true, other, { 1280, 720 }, domain, false);
        run();
        const std::uint64_t first = state().publicationSerial;
        EXPECT_EQ(pipeline->framePublicationUpdate(first), each.first) << each.name;
        // The remembered announcement may count once only, so a second render of the same picture
        // must not be called new.
        pipeline->requestForcedRender();
        run();
        ASSERT_GT(state().publicationSerial, first) << each.name;
        EXPECT_EQ(pipeline->framePublicationUpdate(state().publicationSerial), FramePublicationUpdate::unavailable)
            << each.name << ": once rendered, it is the engine's current picture";
    }
}

TEST_F(FramePipeline, BlockedLoopRetriesEveryMillisecondAndTracesEachAttempt)
{
    enable();
    protectAllSlots();
    // Started after enable(), so the first render is not among the counted records.
    RenderTrace trace;
    pipeline->requestRender(context);
    run();
    for (int tick = 0; tick < 40; ++tick) {
        scheduler.advance(0.001);
        run();
    }
    EXPECT_EQ(script->frameUpdates, 1) << "the engine is not asked while no slot is writable";
    // The request makes one blocked attempt and the 40 ticks make one each. All 41 ask for another
    // try a millisecond later.
    EXPECT_EQ(queue->delays, std::vector<double>(41, 0.001));

    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) { current.frameSlots[3].readers = 0; });
    // Wakes the loop at once when a slot becomes free, without advancing the clock to the next
    // retry.
    pipeline->wakeRenderLoop();
    run();
    EXPECT_EQ(script->renders, 2);
    const auto records = trace.stop();
    EXPECT_EQ(RenderTrace::count(records, "render.started"), 42) << "41 blocked attempts and the render";
    EXPECT_EQ(RenderTrace::count(records, "render.texturePublished"), 1);
}

// The blocked-slot retry must not wait for the main thread's event loop,
// which may be busy for far longer than the retry's millisecond.
TEST(FrameRenderQueue, DelayedTasksRunWhileTheMainThreadIsBusy)
{
    SerialTaskQueue queue { frameRenderQueueLabel };
    std::promise<bool> ran;
    queue.asyncAfter(0.001, [&] { ran.set_value(queue.isCurrent()); });
    auto future = ran.get_future();
    // This thread blocks here and runs no event loop, so a timer that depended on it would never
    // fire. The ten seconds only bound a failure; the task is due after one millisecond.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(future.get()) << "on the render queue";
}

TEST_F(FramePipeline, DemandWaitingForASlotFollowsTheCurrentGeneration)
{
    enable();
    protectAllSlots();
    pipeline->requestRender(context);
    run();
    // Starts a new movement while the demand is still waiting for a slot. The retry must then
    // render once, as serial 2, and name this movement as its origin rather than the state in
    // which the demand arose.
    pipeline->establishMovementPublicationBaseline(transportToken(1));
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) { current.frameSlots[2].readers = 0; });
    scheduler.advance(0.001);
    run();
    EXPECT_EQ(script->renders, 2) << "one render, for the new generation only";
    EXPECT_EQ(pipeline->framePublicationOrigin(2), FramePublicationOrigin::movementSessionObservation(transportToken(1)));

    protectAllSlots();
    pipeline->requestRender(context);
    run();
    // Disabled while the demand waits: the slot freed next must not be drawn by the retry that is
    // still scheduled.
    pipeline->configure(false, context, { 1280, 720 }, domain, false);
    FramePipelineTestAccess::withState(*pipeline, [](FramePipelineState& current) { current.frameSlots[2].readers = 0; });
    scheduler.advance(0.001);
    run();
    EXPECT_EQ(script->renders, 2) << "disabling drops the waiting demand";
    EXPECT_FALSE(state().workerScheduled);
}

TEST_F(FramePipeline, FailedRenderPublishesNothing)
{
    enable();
    script->renderResult = -1;
    pipeline->requestRender(context);
    run();
    EXPECT_EQ(state().publicationSerial, 1u);
    EXPECT_EQ(delivered, (std::vector<std::uint64_t> { 1 }));
    // The one finish belongs to the render from enabling; the failed one is not finished.
    EXPECT_EQ(script->finishes, 1);

    const auto load = mediaLoadCapture(domain, 0);
    pipeline->captureMediaLoadFrame(*load.provenance.mediaLoadID(), load.evidence);
    run();
    // A failed load capture is reported without a serial, so its requester is not left waiting,
    // and the lease expects nothing any more.
    EXPECT_EQ(mediaLoadReports, (std::vector<std::optional<std::uint64_t>> { std::nullopt }));
    EXPECT_FALSE(state().causalPublicationLease.expectedCapture);
}

// On a paused engine no further update comes: a capture whose render fails
// must be answered by that render, not left waiting for another.
TEST_F(FramePipeline, ACaptureWhoseRenderFailsIsRejectedAtOnce)
{
    // fail sets a single fault in the script. The loop clears both faults before each case, so
    // that one case cannot fail because of the other's setting.
    struct Case {
        const char* name;
        void (*fail)(FakeRenderScript&);
    };
    const Case cases[] = {
        { "render error", [](FakeRenderScript& script) { script.renderResult = -1; } },
        { "allocation short of the size", [](FakeRenderScript& script) { script.allocationSucceeds = false; } },
    };
    enable();
    for (const auto& test : cases) {
        script->renderResult = 0;
        script->allocationSucceeds = true;
        test.fail(*script);
        captureRejections = 0;
        // The pipeline is kept between the cases, so the serial is compared with its value at the
        // start of the case.
        const auto serial = state().publicationSerial;
        const auto capture = positionCapture(domain, 1.5);
        pipeline->publishCurrentFrame(*capture.provenance.positionProvenance(), capture.evidence);
        run();
        EXPECT_EQ(captureRejections, 1) << test.name;
        EXPECT_FALSE(state().causalPublicationLease.expectedCapture) << test.name;
        EXPECT_EQ(state().publicationSerial, serial) << test.name;
        EXPECT_FALSE(state().workerScheduled) << test.name << ": the loop is idle, not retrying";
    }
    EXPECT_TRUE(positionFrames.empty());
}

TEST_F(FramePipeline, IncompleteAllocationVacatesTheSlot)
{
    enable();
    script->allocationSucceeds = false;
    pipeline->requestRender(context);
    run();
    // The allocation fails before the backend is asked to draw, so the count stays at the render
    // from enabling. The next request then publishes serial 2: the failure used up no serial.
    EXPECT_EQ(script->renders, 1);
    EXPECT_EQ(state().publicationSerial, 1u);
    script->allocationSucceeds = true;
    pipeline->requestRender(context);
    run();
    EXPECT_EQ(state().publicationSerial, 2u);
}

// Screen potential and peak alone do not lead to a float slot; the backend must support it as
// well. The first frame is therefore stored in eight bits with a peak of 0. Once support is on,
// the next frame goes to slot 1 as rgba16f and keeps its peak of 900.
TEST_F(FramePipeline, WithoutFloatSupportSlotsStayEightBit)
{
    pipeline->setMaximumScreenPotential(4.0);
    script->peakNits = 900;
    enable();
    EXPECT_EQ(script->allocations, (std::vector<FrameSlotStorage> { FrameSlotStorage::rgba8 }));
    EXPECT_EQ(state().frameSlots[0].peakNits, 0.0f);
    script->floatFrames = true;
    pipeline->requestRender(context);
    run();
    EXPECT_EQ(script->allocations.back(), FrameSlotStorage::rgba16f);
    EXPECT_EQ(state().frameSlots[1].peakNits, 900.0f);
}

TEST_F(FramePipeline, StaleRevisionRejectsTheCaptureOnce)
{
    enable();
    const auto capture = positionCapture(domain, 1);
    pipeline->publishCurrentFrame(*capture.provenance.positionProvenance(), capture.evidence);
    // Comes after the request and before the queue runs, so the evidence is already out of date
    // when the worker looks at it. The capture is then rejected without publishing anything.
    domain->invalidate();
    run();
    EXPECT_EQ(captureRejections, 1);
    EXPECT_EQ(state().publicationSerial, 1u);
    EXPECT_TRUE(positionFrames.empty());
}

TEST_F(FramePipeline, BurstOfFramesIsDeliveredOnce)
{
    enable();
    delivered.clear();
    for (int frame = 0; frame < 3; ++frame) {
        pipeline->requestRender(context);
        // Runs the queue alone, so three publications, serials 2 to 4, are pending before the main
        // thread handles any. A single delivery then carries the newest serial.
        queue->runAll();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, (std::vector<std::uint64_t> { 4 }));
}

TEST_F(FramePipeline, BaselineNamesTheFirstSerialOfTheMovement)
{
    EXPECT_EQ(pipeline->establishMovementPublicationBaseline(transportToken(1)), 0u);
    pipeline->configure(true, context, { 1280, 720 }, domain, false);
    // Replaces the baseline of the first movement before anything is rendered. Both calls return 0
    // because no serial has been published, and serial 1 belongs to the second movement.
    EXPECT_EQ(pipeline->establishMovementPublicationBaseline(transportToken(2)), 0u);
    run();
    EXPECT_EQ(pipeline->framePublicationOrigin(1), FramePublicationOrigin::movementSessionObservation(transportToken(2)));
    EXPECT_EQ(pipeline->framePublicationUpdate(1), FramePublicationUpdate::newFrame);
    EXPECT_TRUE(pipeline->recordObservedPosition(0.4, 1, *pipeline->framePublicationOrigin(1)));
    EXPECT_EQ(pipeline->sampledPosition(1, mediaSession(1)), 0.4);
}

TEST_F(FramePipeline, CoreChangeKeepsOnlyAMediaReplacementHold)
{
    enable();
    for (const auto& owner : { Owner::mediaReplacement(), Owner::frameNavigation() }) {
        FramePipelineTestAccess::withState(*pipeline, [&](FramePipelineState& current) {
            // Clears what the previous round left, since the hold for a media replacement survives
            // the change of core.
            current.presentationHold.reset();
            current.presentationHold.acquire(owner);
            current.heldPresentationSlot = 0;
            current.retainedPresentationSlot = 1;
        });
        // The new domain is the only thing that differs from the configuration before. The hold
        // and its slot survive it for a media replacement only, while the retained slot is dropped
        // for both owners.
        pipeline->configure(true, context, { 1280, 720 }, makeDomain(), false);
        const auto after = state();
        const bool replacement = owner.isMediaReplacement();
        EXPECT_EQ(after.presentationHold.isHeld(), replacement);
        EXPECT_EQ(after.heldPresentationSlot, replacement ? std::optional<FrameSlotIndex>(0) : std::nullopt);
        EXPECT_EQ(after.retainedPresentationSlot, std::nullopt);
    }
}

TEST_F(FramePipeline, StopReleasesEverySlot)
{
    enable();
    pipeline->stopAndReleaseFrames();
    const auto after = state();
    EXPECT_FALSE(after.configuration.enabled);
    EXPECT_EQ(after.publishedSlot, std::nullopt);
    // The serial counter is kept although the slot that carried serial 1 is emptied.
    EXPECT_EQ(after.publicationSerial, 1u);
    EXPECT_EQ(after.frameSlots[0].framebuffer, 0u);
    EXPECT_TRUE(after.frameSlots[0].content.isVacant());
    EXPECT_EQ(script->deletedFences.size(), 1u);
    // After the stop the pipeline is disabled, so an update that still arrives draws nothing.
    pipeline->requestRender(context);
    run();
    EXPECT_EQ(script->renders, 1);
}

} // namespace
} // namespace orvan
