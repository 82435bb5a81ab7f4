// Single-frame steps end to end: the real engine on the generated clip, the
// real command worker, frame pipeline and main video view (llvmpipe under
// Xvfb), the step queue and the neighbouring frame provider wired as the
// engine controller wires them, with frame numbers read from the drawn
// picture.
#include "DecoderTestSupport.hpp"
#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantChecker.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceFileReader.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioRangePreview.hpp"
#include "Playback/Stepping/FrameStepping.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "DrawnFrameCode.hpp"
#include "FakePlaybackStateOwner.hpp"
#include "LiveViewRenderContext.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QImage>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <mpv/render.h>

namespace orvan {
namespace {

using namespace orvan::test;

// The playback's range preview, counting the intervals the steps hand it.
class CountingAudioPreview final : public AudioRangePreviewing {
public:
    explicit CountingAudioPreview(std::shared_ptr<MPVAudioPreviewManager> manager)
        : preview_(std::move(manager))
    {
    }
    void play(double from, double through, std::optional<std::uint64_t> operationID) override
    {
        // Counts requests, whether or not the snippet is later heard or cut off by the next one.
        ++plays;
        preview_.play(from, through, operationID);
    }
    void stop() override { preview_.stop(); }
    int plays = 0;

private:
    MPVAudioRangePreview preview_;
};

// Steps travel from the step queue to the provider, which drives the engine through the command
// worker and holds, reveals and captures pictures through the callbacks set in connectProvider.
// The view reports frames back to the provider, and the settled position ends in the fake owner,
// whose anchor the tests read.
class FrameStepOnEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.handle());
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        // With the libmpv video output, frames reach the view only through a render context, so it
        // is attached before the clip is loaded.
        ASSERT_TRUE(renderContext.attach(engine.handle(), view, domain));
        provider->attach(engine.handle(), engine.dialect());
        // Connected before the load, so the provider hears of the first published frame too.
        connectProvider();
        audioPreviews->load(TestMedia::counter720p(), 100, false, std::nullopt);

        // Paused before loading, so the clip stops on its first shown frame instead of running
        // past it. Starting at 2 seconds gives frame 50, that is 25 frames a second.
        ASSERT_EQ(engine.api().setPropertyString(engine.handle(), "pause", "yes"), 0);
        ASSERT_TRUE(engine.load(TestMedia::counter720p(), "start=2"));
        // Paused on frame 50, drawn.
        ASSERT_TRUE(runMainUntil([&] { return view.hasDrawnFrame() && drawnFrameCode(view.grabFramebuffer()) == 50; }, 30));
        double position = std::nan("");
        engine.api().getPropertyDouble(engine.handle(), "time-pos", &position);
        // The anchor pairs the engine's position with the serial of the latest publication, taken
        // once frame 50 is drawn and nothing moves any more.
        const auto serial = view.framePresentationTraceSnapshot().latestPublicationSerial;
        owner = std::make_shared<FakePlaybackStateOwner>(
            StablePlaybackAnchor { MediaSessionID(Uuid::random()), 1, position, serial });
        stepping.connect(owner, provider, {});
    }

    void TearDown() override
    {
        // The provider's callbacks use the view and this fixture, so it is detached while both
        // still exist. The render context goes before the engine, which is destroyed later with
        // the other members, because libmpv needs it freed before its core.
        provider->detachAndWait();
        audioPreviews->shutdownAndWait();
        renderContext.detach();
    }

    // The engine controller's part: the provider's callbacks and the
    // evidence it forwards.
    void connectProvider()
    {
        // Hold, release, reveal and repin all name this same hold owner, so they act on one hold.
        const auto owner = FramePresentationHoldOwner::nativeFrameStep();
        auto* pipeline = view.framePipeline();
        provider->onHoldPresentation = [this, owner] { return view.holdFramePresentation(owner); };
        provider->onReleasePresentation = [this, owner](bool showLatest) {
            view.releaseFramePresentation(owner, showLatest);
        };
        // Follows the serial back to its origin, capture and provenance. A missing link, or a
        // capture from another stage than a native frame step, gives false and leaves the hold's
        // picture unchanged.
        provider->onRevealPresentation = [this, owner, pipeline](std::uint64_t serial) {
            const auto origin = pipeline->framePublicationOrigin(serial);
            const auto* capture = origin ? origin->capture() : nullptr;
            const auto* provenance = capture ? capture->provenance.positionProvenance() : nullptr;
            return provenance && provenance->stage == PositionPublicationStage::nativeFrameStep
                && view.acceptPositionFrame(owner, *provenance, serial);
        };
        // Without a drawn step preview there is nothing to pin, and the provider is told false.
        provider->onRepinDrawnPreview = [this, owner] {
            const auto preview = view.drawnStepPreview();
            return preview && view.pinFramePresentation(owner, preview->serial);
        };
        provider->onCaptureFrame = [this](const PositionPublicationProvenance& provenance,
                                       const MPVDecoderFrameEvidence& evidence) {
            view.publishCurrentFrame(provenance, evidence);
        };
        provider->onPresentationTraceSnapshot = [this] { return view.framePresentationTraceSnapshot(); };
        provider->onAuthoritativePositionSettled = [this](double position, std::optional<std::uint64_t> serial) {
            // Needs this-> because the local owner in this method is the hold owner. The member is
            // still null here and is read only when a position settles, after SetUp has made it.
            this->owner->settle(position, serial);
        };

        view.onPositionFramePublished = [this](std::uint64_t serial, const PositionPublicationProvenance& provenance,
                                            const MPVDecoderFrameEvidence& evidence) {
            // A native step frame that the provider does not take is discarded together with its
            // evidence; frames of other stages are left alone.
            if (provenance.stage == PositionPublicationStage::nativeFrameStep
                && !provider->frameCaptured(serial, provenance, evidence))
                view.discardFramePublication(serial, evidence);
        };
        view.onCaptureRejected = [this](const CausalFrameCapture& capture) {
            if (capture.evidence.isNativeFrameStep())
                provider->captureRejected(capture);
        };
        view.onFramePublished = [this, pipeline](std::uint64_t serial, std::optional<TransportOperationToken>) {
            // Decoder boundary captures stop here and do not count as ordinary frames. A
            // publication of unknown origin is passed on, and its update is reported as
            // unavailable if the pipeline cannot tell it.
            const auto origin = pipeline->framePublicationOrigin(serial);
            if (origin && origin->isDecoderBoundaryCapture())
                return;
            provider->framePublished(serial, pipeline->sampledPosition(serial, std::nullopt),
                pipeline->framePublicationUpdate(serial).value_or(FramePublicationUpdate::unavailable));
        };
        view.onMainFrameDrawn = [this](std::uint64_t serial) { provider->mainFrameDrawn(serial); };
    }

    // One polled engine sample, as the playback's refresh gives it.
    void sampleEngine()
    {
        // These values stand when a read fails. mpv returns a negative code on error, and a failed
        // position read is passed on as no position.
        double position = std::nan("");
        bool paused = false;
        bool atEnd = false;
        const bool read = engine.api().getPropertyDouble(engine.handle(), "time-pos", &position) >= 0;
        engine.api().getPropertyFlag(engine.handle(), "pause", &paused);
        engine.api().getPropertyFlag(engine.handle(), "eof-reached", &atEnd);
        provider->positionObserved(read ? std::optional(position) : std::nullopt, paused, atEnd);
    }

    // Asks for the steps at once and waits until the queue has run them.
    bool step(KeyboardNavigationDirection direction, int count)
    {
        // All requests are made before any waiting, so the later ones have to queue behind the
        // first.
        for (int i = 0; i < count; ++i)
            stepping.stepToNeighbouringFrame(direction);
        return runMainUntil(
            [&] {
                // The wait condition also feeds the provider: no playback refresh runs here, so
                // each pass supplies the engine sample itself.
                sampleEngine();
                return !stepping.hasPendingSteps();
            },
            90);
    }

    // Read from the picture itself, so it checks the screen independently of any reported
    // position.
    int drawnFrame() { return drawnFrameCode(view.grabFramebuffer()); }

    // Members are built in this order and destroyed in reverse: the domain needs the engine's API,
    // and the provider needs the domain and the audio preview. The zero offset keeps mpv from
    // rendering a frame ahead of its display time.
    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine.api());
    MPVRenderView view;
    LiveViewRenderContext renderContext;
    std::shared_ptr<MPVAudioPreviewManager> audioPreviews = [] {
        MPVAudioPreviewManager::Environment environment;
        environment.engineOptions = { { "ao", "null" } };
        return MPVAudioPreviewManager::create(std::move(environment));
    }();
    std::shared_ptr<CountingAudioPreview> audio = std::make_shared<CountingAudioPreview>(audioPreviews);
    std::shared_ptr<MPVNeighbouringFrameProvider> provider = std::make_shared<MPVNeighbouringFrameProvider>(
        MPVPlaybackCommandWorker::create(domain, { .api = &engine.api() }), audio);
    std::shared_ptr<FakePlaybackStateOwner> owner;
    FrameStepping stepping;
};

// Starting on frame 50, five steps forward end on 55 and seven back end on 48, twelve steps in
// all. Picture, owner and trace must agree on that.
TEST_F(FrameStepOnEngine, StepsForwardAndBackwardLandDrawnOnTheNeighbouringFrames)
{
    TraceCapture trace;
    ASSERT_TRUE(step(KeyboardNavigationDirection::forward, 5)) << "forward steps still pending";
    EXPECT_EQ(drawnFrame(), 55);
    // Frame 55 lies at 2.2 seconds, and 2.2 times 25 is 55. Rounding absorbs small differences in
    // the floating-point position.
    EXPECT_EQ(std::lround(owner->anchor.position * TestMedia::frameRate), 55);

    ASSERT_TRUE(step(KeyboardNavigationDirection::backward, 7)) << "backward steps still pending";
    EXPECT_EQ(drawnFrame(), 48);
    EXPECT_EQ(std::lround(owner->anchor.position * TestMedia::frameRate), 48);
    // The engine is asked as well, since the owner only knows what the provider reported.
    double enginePosition = std::nan("");
    engine.api().getPropertyDouble(engine.handle(), "time-pos", &enginePosition);
    EXPECT_EQ(std::lround(enginePosition * TestMedia::frameRate), 48);

    ASSERT_EQ(owner->finished.size(), 12u);
    for (const auto& finish : owner->finished)
        EXPECT_EQ(finish.outcome, PlaybackTransitionOutcome::completed) << "step " << finish.identity;
    // One interval is handed over for each step, backward ones included.
    EXPECT_EQ(audio->plays, 12);
    // Each step's snippet may be cut off by the next step's, but the last one
    // is heard, and none lacked sound.
    EXPECT_TRUE(runMainUntil([&] { return !trace.recorded({ "audioPreview.started" }).empty(); }, 30))
        << "no step snippet was heard";

    // Each native step's last record of its own is its completion. The
    // recorder's account of what followed a completion is not the step's.
    const auto records = trace.stop();
    for (const auto& record : records)
        EXPECT_NE(record.name, "audioPreview.unavailable");
    std::map<std::uint64_t, std::string> lastFrameRecord;
    for (const auto& record : records) {
        // Records come in order and later ones overwrite earlier ones, so each operation is left
        // with its last frame record. The map's size then shows that the twelve steps had twelve
        // different operation IDs.
        if (record.operationID && record.name.starts_with("frame.") && record.name != "frame.stepRequested"
            && !record.name.starts_with("frame.postCompletion"))
            lastFrameRecord[*record.operationID] = record.name;
    }
    int started = 0;
    for (const auto& record : records)
        started += record.name == "frame.discreteStarted";
    EXPECT_EQ(started, 12);
    EXPECT_EQ(lastFrameRecord.size(), 12u);
    for (const auto& [operation, name] : lastFrameRecord)
        EXPECT_EQ(name, "frame.discreteCompleted") << "step " << operation;

    // The finished trace is read back from its file and run through the invariant checker, so each
    // broken invariant becomes a failure of its own with its sequence number.
    const auto file = PlaybackTraceFileReader::read(trace.file());
    ASSERT_TRUE(std::holds_alternative<std::vector<PlaybackTraceRecord>>(file));
    const auto report = PlaybackTraceInvariantChecker::check(std::get<std::vector<PlaybackTraceRecord>>(file));
    for (const auto& issue : report.issues)
        ADD_FAILURE() << issue.invariant << " at " << issue.sequence << ": " << issue.message;
}

} // namespace
} // namespace orvan
