// A causal capture on the real engine and OpenGL (llvmpipe under Xvfb): the
// frame bound to a proven seek's evidence must be the frame at the seek's
// target, read back from the slot's own pixels.
#include "DecoderTestSupport.hpp"
#include "LiveFramePipeline.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mpv/render.h>

namespace orvan {
namespace {

using namespace orvan::test;

// The pipeline is configured with this size and the read-back uses the same width, so the two must
// change together.
constexpr int captureWidth = 1280;
constexpr int captureHeight = 720;

class CausalCaptureRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body but not TearDown, which therefore also runs
        // on a half-built fixture.
        ASSERT_TRUE(live.open(engine.handle()));
        pipeline = live.pipeline;
        // The callbacks are in place before the pipeline is configured and the clip is loaded, so
        // no publication or rejection can go by unheard.
        pipeline->onPositionFramePublished = [this](std::uint64_t serial, const PositionPublicationProvenance&,
                                                 const MPVDecoderFrameEvidence&) { leased = serial; };
        pipeline->onCaptureRejected = [this](const CausalFrameCapture&) { ++rejections; };
        pipeline->configure(true, live.context, { captureWidth, captureHeight }, domain, false);
        worker->attach(engine.handle(), engine.dialect());
        ASSERT_TRUE(engine.load(TestMedia::counter720p()));
    }

    void TearDown() override
    {
        // The worker lets go of the engine first, while the pipeline and its context still exist.
        // The members themselves are destroyed only after this.
        worker->detachAndWait();
        live.close();
    }

    std::optional<MPVDecoderFrameEvidence> provenSeek(double target)
    {
        // The answer arrives through a callback while the main loop runs, so the call is turned
        // into a blocking one here. The generation is raised first and later goes into the token,
        // which ties the capture to this seek. No answer gives a test failure and an empty result.
        std::optional<MPVSeekResult> result;
        worker->seekWithEvidence(++generation, target, true, true, [&](MPVSeekResult value) { result = value; });
        EXPECT_TRUE(runMainUntil([&] { return result.has_value(); }));
        return result ? result->evidence() : std::nullopt;
    }

    std::optional<int> frameCode(FrameSlotIndex slotIndex)
    {
        // Only the framebuffer is taken out of the state; the pixels are read after inspect has
        // returned.
        const auto framebuffer = pipeline->inspect(
            [slotIndex](const FramePipelineState& state) { return state.slot(slotIndex).framebuffer; });
        return live.frameCode(framebuffer, captureWidth);
    }

    // The engine is declared first because the members below are built from its API and are
    // destroyed before it. The libmpv output hands its pictures to the render API instead of
    // opening a window.
    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine.api());
    std::shared_ptr<MPVPlaybackCommandWorker> worker = MPVPlaybackCommandWorker::create(domain, { .api = &engine.api() });
    LiveFramePipeline live;
    std::shared_ptr<MPVFramePipeline> pipeline;
    std::uint64_t generation = 0;
    std::optional<std::uint64_t> leased;
    int rejections = 0;
};

TEST_F(CausalCaptureRendering, CaptureAfterAProvenSeekHoldsTheFrameAtTheTarget)
{
    // Mid-GOP targets, forward and then backward, so the exact seek must
    // decode past a keyframe to reach them.
    for (const double target : { 4.36, 1.08 }) {
        const auto evidence = provenSeek(target);
        ASSERT_TRUE(evidence) << "seek to " << target;
        const PositionPublicationProvenance provenance {
            PositionOperationToken(MediaSessionID(Uuid::random()), PositionOperationGeneration(generation)), target,
            PositionPublicationStage::exact, std::nullopt
        };
        // The serial of the first round would otherwise satisfy the wait of the second at once.
        // The wait also ends on a rejection, so a refused capture fails without running into the
        // time limit.
        leased.reset();
        pipeline->publishCurrentFrame(provenance, *evidence);
        ASSERT_TRUE(runMainUntil([&] { return leased.has_value() || rejections > 0; }, 20)) << "seek to " << target;
        ASSERT_TRUE(leased) << "the capture was rejected";

        // The slot has to be read before the acceptance below, which takes the publication out of
        // the lease.
        const auto slot = pipeline->inspect(
            [](const FramePipelineState& state) { return state.causalPublicationLease.protectedSlot(); });
        ASSERT_TRUE(slot);
        // 4.36 s is frame 109 and 1.08 s is frame 27, at 25 frames a second.
        const int expected = static_cast<int>(std::lround(target * TestMedia::frameRate));
        EXPECT_EQ(frameCode(*slot), expected) << "seek to " << target;
        // The frame carries the position its evidence settled on, so the two are compared for
        // equality and not within a tolerance.
        EXPECT_EQ(pipeline->sampledPosition(*leased, std::nullopt), evidence->settledEnginePosition);

        // Acceptance must name the provenance and the serial of the waiting frame. Nobody holds
        // the presentation, hence no owner.
        EXPECT_TRUE(pipeline->acceptCausalPublication(std::nullopt, CausalFramePublicationProvenance::position(provenance),
            *leased));
        EXPECT_EQ(pipeline->inspect([](const FramePipelineState& state) { return state.publishedSlot; }), slot);
    }
    EXPECT_EQ(rejections, 0);
}

} // namespace
} // namespace orvan
