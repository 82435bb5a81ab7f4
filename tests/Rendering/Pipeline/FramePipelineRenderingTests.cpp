// The render loop on the real engine and OpenGL (llvmpipe under Xvfb): the
// pixels of a published slot must show the frame the engine reports.
#include "DecoderTestSupport.hpp"
#include "LiveFramePipeline.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <mpv/render.h>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

constexpr int clipWidth = 1280;
constexpr int clipHeight = 720;

class FramePipelineRendering : public ::testing::Test {
protected:
    // The render context must be open before configure can name it, and the callback is in place
    // before configure so that the first publication is already recorded.
    void SetUp() override
    {
        ASSERT_TRUE(live.open(engine.handle()));
        pipeline = live.pipeline;
        pipeline->onFramePublished = [this](std::uint64_t serial, std::optional<TransportOperationToken>) {
            delivered.push_back(serial);
        };
        pipeline->configure(true, live.context, { clipWidth, clipHeight }, domain, false);
    }

    // Closes while the engine is still alive, since the render context made from it has to be
    // freed first.
    void TearDown() override
    {
        live.close();
    }

    double enginePosition()
    {
        double position = std::nan("");
        engine.api().getPropertyDouble(engine.handle(), "time-pos", &position);
        return position;
    }

    // The published slot's framebuffer and serial.
    std::pair<std::uint32_t, std::uint64_t> published()
    {
        // Serial 0 stands for no picture, whether no slot is published or the published one
        // carries no serial; showsEngineFrame goes on waiting in both cases.
        return pipeline->inspect([](const FramePipelineState& state) {
            if (!state.publishedSlot)
                return std::pair<std::uint32_t, std::uint64_t>(0, 0);
            const auto& slot = state.slot(*state.publishedSlot);
            return std::pair(slot.framebuffer, slot.content.serial().value_or(0));
        });
    }

    // Waits until the published picture shows the engine's current frame.
    bool showsEngineFrame(int& shown, int& expected)
    {
        // Position and slot are read anew on every poll, because the engine and the render loop
        // may both move between polls. A failed read gives -1, which matches no real frame number.
        // The last pair stays in the arguments for the failure message.
        return runMainUntil(
            [&] {
                expected = static_cast<int>(std::lround(enginePosition() * TestMedia::frameRate));
                const auto [framebuffer, serial] = published();
                if (serial == 0)
                    return false;
                shown = live.frameCode(framebuffer, clipWidth).value_or(-1);
                return shown == expected;
            },
            20);
    }

    // Declared first and so destroyed last, after the members that work with its handle.
    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    LiveFramePipeline live;
    std::shared_ptr<MPVFramePipeline> pipeline;
    std::vector<std::uint64_t> delivered;
};

TEST_F(FramePipelineRendering, PublishedSlotShowsTheFrameTheEngineReports)
{
    TraceCapture trace;
    ASSERT_TRUE(engine.load(TestMedia::counter720p()));
    int shown = -1;
    int expected = -2;
    EXPECT_TRUE(showsEngineFrame(shown, expected)) << "shown " << shown << ", engine at " << expected;

    for (const char* target : { "2.48", "7.04", "0.96" }) {
        ASSERT_GE(engine.api().command(engine.handle(), { "seek", target, "absolute+exact" }), 0);
        // Without this wait the comparison could succeed on the old frame, before the seek has
        // taken effect.
        ASSERT_TRUE(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));
        EXPECT_TRUE(showsEngineFrame(shown, expected)) << "after seeking to " << target << ": shown " << shown
                                                       << ", engine at " << expected;
        // showsEngineFrame only proves that picture and engine agree; this proves that the engine
        // landed on the requested frame.
        EXPECT_EQ(expected, static_cast<int>(std::lround(std::stod(target) * TestMedia::frameRate)));
    }

    // The render loop goes on while the session closes: the serial published
    // last before the close is among the traced ones, whatever comes after.
    const auto latest = pipeline->latestFramePublicationSerial();
    const auto records = trace.stop({ "render.texturePublished" });
    ASSERT_FALSE(records.empty());
    // The seeks went straight to the engine, with no movement baseline or capture asked of the
    // pipeline, so the publication has no cause to name.
    EXPECT_EQ(records.back().payload.at("provenanceKind"), PlaybackTraceValue("unattributed"));
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [latest](const PlaybackTraceRecord& record) {
        return record.publicationSerial == latest;
    })) << "serial "
        << latest << " was published but not traced";
}

// Serials may be skipped when several frames arrive before the main thread runs, so the test asks
// for increasing serials, not consecutive ones. Sorting alone would accept equal neighbours, hence
// the second check. After the pause, the last picture must still catch up with the engine.
TEST_F(FramePipelineRendering, PlayingPublishesIncreasingSerials)
{
    ASSERT_TRUE(engine.load(TestMedia::counter720p()));
    ASSERT_GE(engine.api().setPropertyString(engine.handle(), "pause", "no"), 0);
    EXPECT_TRUE(runMainUntil([this] { return delivered.size() >= 10; }, 20));
    ASSERT_GE(engine.api().setPropertyString(engine.handle(), "pause", "yes"), 0);
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
    EXPECT_EQ(std::adjacent_find(delivered.begin(), delivered.end()), delivered.end()) << "each serial once";
    int shown = -1;
    int expected = -2;
    EXPECT_TRUE(showsEngineFrame(shown, expected)) << "shown " << shown << ", engine at " << expected;
}

} // namespace
} // namespace orvan
