// The render loop on the real engine and OpenGL (llvmpipe under Xvfb): the
// pixels of a published slot must show the frame the engine reports.
#include "../Playback/Engine/DecoderTestSupport.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"
#include "Playback/Engine/MPVDecoderExecutionDomain.hpp"
#include "Rendering/MPVFramePipeline.hpp"
#include "Rendering/MPVOpenGLRenderContext.hpp"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <mpv/render.h>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// The pipeline is configured with this size and frameCode derives its sample row from it, so the
// two stay in step.
constexpr int width = 1280;
constexpr int height = 720;

// Reads the 12-bit frame code along the bottom edge of the slot's picture.
// The slot is rendered unflipped, so its first row is the picture's top.
std::optional<int> frameCode(MPVFramePipeline& pipeline, std::uint32_t framebuffer)
{
    // One row of RGBA bytes: 1280 pixels of 4 bytes make 5120.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    const bool read = pipeline.performRenderAPI([&] {
        auto* gl = QOpenGLContext::currentContext()->functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Samples the middle of the bottom row of code cells, away from their blurred edges. With
        // cells of 16 pixels this would be row 720 - 8 = 712.
        gl->glReadPixels(0, height - TestMedia::codeCellSize / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // An error makes frameCode return nullopt, so a row that was not filled is not decoded as
        // frame 0.
        return gl->glGetError() == GL_NO_ERROR;
    });
    if (!read)
        return std::nullopt;
    int code = 0;
    // The leftmost cell is bit 0. Each cell is sampled at its centre, and its red byte counts as
    // set above 128: bright cells 0 and 2 alone give 1 + 4 = 5.
    for (int bit = 0; bit < TestMedia::codeBits; ++bit) {
        const auto x = static_cast<std::size_t>(bit * TestMedia::codeCellSize + TestMedia::codeCellSize / 2);
        if (row[x * 4] > 128)
            code |= 1 << bit;
    }
    return code;
}

// Joins an engine and an OpenGL pipeline for one test. The engine's update callback asks the
// pipeline for a render, the pipeline publishes a slot, and the tests compare the code in that
// slot's pixels with the engine's own position.
class FramePipelineRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        pipeline = MPVFramePipeline::createOpenGL();
        ASSERT_TRUE(pipeline) << "no OpenGL context";
        ASSERT_TRUE(engine.handle());
        // Runs inside performRenderAPI because libmpv needs the OpenGL context to be current while
        // its render context is created.
        const auto creation = pipeline->performRenderAPI([this] { return MPVOpenGLRenderContext::create(engine.handle()); });
        // The result holds either the context or an integer error, and the error is printed on
        // failure.
        ASSERT_TRUE(std::holds_alternative<mpv_render_context*>(creation)) << std::get<int>(creation);
        context = std::get<mpv_render_context*>(creation);
        pipeline->performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(context, &renderUpdate, this); });
        pipeline->onFramePublished = [this](std::uint64_t serial, std::optional<TransportOperationToken>) {
            delivered.push_back(serial);
        };
        pipeline->configure(true, context, { width, height }, domain, false);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, which may have stopped
        // before a pipeline existed.
        if (!pipeline)
            return;
        // The order matters: first the engine loses its way to request renders, then the pipeline
        // stops and lets go of its frames, and only then is the render context freed. libmpv
        // requires that to happen before the engine itself is destroyed, which follows with the
        // engine member.
        pipeline->performRenderAPI([this] { MPVOpenGLRenderContext::setUpdateCallback(context, nullptr, nullptr); });
        pipeline->stopAndReleaseFrames();
        pipeline->performRenderAPI([this] { MPVOpenGLRenderContext::free(context); });
    }

    // Engine thread: only signals demand.
    static void renderUpdate(void* data)
    {
        // The pointer is the fixture passed to setUpdateCallback in SetUp. libmpv forbids calls
        // into its API from this callback, so it does no rendering itself.
        auto* self = static_cast<FramePipelineRendering*>(data);
        self->pipeline->requestRender(self->context);
    }

    double enginePosition()
    {
        // Starts as NaN so that a read that leaves it untouched is not taken for position zero.
        double position = std::nan("");
        engine.api().getPropertyDouble(engine.handle(), "time-pos", &position);
        return position;
    }

    // The published slot's framebuffer and serial.
    std::pair<std::uint32_t, std::uint64_t> published()
    {
        // Framebuffer and serial are read in one withState call, so they describe the same slot. A
        // pair of zeros means that nothing is published, and showsEngineFrame keeps waiting on it.
        return pipeline->withState([](const FramePipelineState& state) {
            if (!state.publishedSlot)
                return std::pair<std::uint32_t, std::uint64_t>(0, 0);
            const auto& slot = state.slot(*state.publishedSlot);
            return std::pair(slot.framebuffer, slot.content.serial().value_or(0));
        });
    }

    // Waits until the published picture shows the engine's current frame.
    bool showsEngineFrame(int& shown, int& expected)
    {
        // Position and slot are read afresh on each attempt, since either may change while
        // waiting. Both out-parameters keep the values of the last attempt for the failure
        // message.
        return runMainUntil(
            [&] {
                // Rounds because a position times the rate can land just under a whole number. At
                // 25 frames a second, 2.48 would be frame 62, and truncating 61.999 would give 61.
                expected = static_cast<int>(std::lround(enginePosition() * TestMedia::frameRate));
                const auto [framebuffer, serial] = published();
                if (serial == 0)
                    return false;
                // A failed read becomes -1, which no frame number from zero upwards can equal.
                shown = frameCode(*pipeline, framebuffer).value_or(-1);
                return shown == expected;
            },
            20);
    }

    // The libmpv video output hands frames to the render API instead of opening a window. Being
    // declared first, the engine is destroyed last.
    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) { });
    std::shared_ptr<MPVFramePipeline> pipeline;
    mpv_render_context* context = nullptr;
    std::vector<std::uint64_t> delivered;
};

TEST_F(FramePipelineRendering, PublishedSlotShowsTheFrameTheEngineReports)
{
    TraceCapture trace;
    ASSERT_TRUE(engine.load(TestMedia::counter720p()));
    // The two start out different, so a wait that never compared anything cannot look like a match
    // in the message.
    int shown = -1;
    int expected = -2;
    EXPECT_TRUE(showsEngineFrame(shown, expected)) << "shown " << shown << ", engine at " << expected;

    // The targets are multiples of 0.04, and the last one lies before the others, so a backward
    // seek is covered as well.
    for (const char* target : { "2.48", "7.04", "0.96" }) {
        ASSERT_GE(engine.api().command(engine.handle(), { "seek", target, "absolute+exact" }), 0);
        // Until the restart event the engine may still report the old position, and the old
        // picture would then match it.
        ASSERT_TRUE(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));
        EXPECT_TRUE(showsEngineFrame(shown, expected)) << "after seeking to " << target << ": shown " << shown
                                                       << ", engine at " << expected;
        // The check above only shows that picture and engine agree. This one shows that the engine
        // reached the target.
        EXPECT_EQ(expected, static_cast<int>(std::lround(std::stod(target) * TestMedia::frameRate)));
    }

    // The render loop goes on while the session closes: the serial published
    // last before the close is among the traced ones, whatever comes after.
    const auto latest = pipeline->latestFramePublicationSerial();
    const auto records = trace.stop({ "render.texturePublished" });
    ASSERT_FALSE(records.empty());
    // These seeks go straight to the engine and no capture is announced to the pipeline, so the
    // frames carry no provenance.
    EXPECT_EQ(records.back().payload.at("provenanceKind"), PlaybackTraceValue("unattributed"));
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [latest](const PlaybackTraceRecord& record) {
        return record.publicationSerial == latest;
    })) << "serial " << latest << " was published but not traced";
}

TEST_F(FramePipelineRendering, PlayingPublishesIncreasingSerials)
{
    ASSERT_TRUE(engine.load(TestMedia::counter720p()));
    ASSERT_GE(engine.api().setPropertyString(engine.handle(), "pause", "no"), 0);
    EXPECT_TRUE(runMainUntil([this] { return delivered.size() >= 10; }, 20));
    // Pausing makes the position stand still for the comparison of picture and engine at the end.
    ASSERT_GE(engine.api().setPropertyString(engine.handle(), "pause", "yes"), 0);
    // is_sorted accepts equal neighbours, so 3, 3, 4 would pass here and fail in the next check.
    // Together they demand strictly rising serials.
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
    EXPECT_EQ(std::adjacent_find(delivered.begin(), delivered.end()), delivered.end()) << "each serial once";
    int shown = -1;
    int expected = -2;
    EXPECT_TRUE(showsEngineFrame(shown, expected)) << "shown " << shown << ", engine at " << expected;
}

} // namespace
} // namespace orvan
