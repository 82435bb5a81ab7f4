// The render target size of the views and the fit of a frame into a view.
#include "Rendering/Drawing/RenderTargetSize.hpp"
#include "Rendering/Drawing/Texture/FrameTextureFit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

// The larger width and the larger height are taken separately, then the video's aspect is fitted
// inside. Views of 1600x900 and 1000x1200 give 1600x1200, in which a square video takes 1200x1200.
TEST(RenderTargetSize, FollowsTheLargerSurfaceWithTheVideosAspect)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        FrameRenderSize main;
        FrameRenderSize projection;
        std::optional<FrameRenderSize> video;
        FrameRenderSize expected;
    };
    // An absent, zero, NaN or infinite video size leaves the main view's size and ignores the
    // projection. A fitted side rounds up: 1001 wide at 3:2 is 667.33 high, so 668, and a sliver
    // keeps one pixel. Without a video, fractions are cut off, 720.75 to 720. Sides stop at 16384,
    // and a NaN view counts as 0.
    const Case cases[] = {
        { "1080p video in a 720p view", { 1280, 720 }, {}, FrameRenderSize { 1920, 1080 }, { 1280, 720 } },
        { "mirrored to a 4K display", { 1280, 720 }, { 3840, 2160 }, FrameRenderSize { 1920, 1080 }, { 3840, 2160 } },
        { "square video in a wide view", { 1600, 900 }, {}, FrameRenderSize { 1000, 1000 }, { 900, 900 } },
        { "larger side per axis", { 1600, 900 }, { 1000, 1200 }, FrameRenderSize { 1000, 1000 }, { 1200, 1200 } },
        { "scaled up as well", { 1280, 720 }, {}, FrameRenderSize { 320, 240 }, { 960, 720 } },
        { "odd sizes round up", { 1001, 1001 }, {}, FrameRenderSize { 3, 2 }, { 1001, 668 } },
        { "no video size", { 1280, 720 }, { 3840, 2160 }, std::nullopt, { 1280, 720 } },
        { "a zero side", { 1280, 720 }, {}, FrameRenderSize { 1920, 0 }, { 1280, 720 } },
        { "a NaN side", { 1280, 720 }, {}, FrameRenderSize { nan, 1080 }, { 1280, 720 } },
        { "an infinite side", { 1280, 720 }, {}, FrameRenderSize { infinity, 1080 }, { 1280, 720 } },
        { "a view before layout", { 0, 0 }, {}, FrameRenderSize { 1920, 1080 }, { 0, 0 } },
        { "a view of NaN size", { nan, nan }, {}, std::nullopt, { 0, 0 } },
        { "fractional backing pixels", { 1280.5, 720.75 }, {}, std::nullopt, { 1280, 720 } },
        { "no larger than a texture", { 100000, 100000 }, {}, FrameRenderSize { 1, 1 }, { 16384, 16384 } },
        { "a sliver of video", { 1280, 720 }, {}, FrameRenderSize { 1e9, 1 }, { 1280, 1 } },
    };
    for (const auto& test : cases)
        EXPECT_EQ(RenderTargetSize::compute(test.main, test.projection, test.video), test.expected) << test.name;
}

TEST(FrameTextureFit, LetterboxesOrPillarboxesKeepingTheAspect)
{
    struct Case {
        const char* name;
        int width;
        int height;
        FrameRenderSize frame;
        FrameTextureFit expected;
    };
    // The scales are the shares of the view that the frame covers, and the side that fills it is
    // 1. A 1280x720 frame in a 640x640 view is 360 high, and 360/640 is 0.5625. A height of 0 is
    // taken as 1, which avoids a division by zero, and a frame without size fills the view.
    const Case cases[] = {
        { "same aspect", 1280, 720, { 1920, 1080 }, { 1, 1 } },
        { "frame wider than the view", 640, 640, { 1280, 720 }, { 1, 0.5625f } },
        { "frame narrower than the view", 1280, 720, { 720, 720 }, { 0.5625f, 1 } },
        { "a zero-high viewport counts as one pixel", 100, 0, { 100, 1 }, { 1, 1 } },
        { "a one-pixel-high viewport", 200, 1, { 100, 1 }, { 0.5f, 1 } },
        { "a frame of no size fills the view", 640, 480, { 0, 0 }, { 1, 1 } },
    };
    for (const auto& test : cases) {
        const auto fit = FrameTextureFit::fit(test.width, test.height, test.frame);
        // Compared with a small float tolerance, since the scales are quotients.
        EXPECT_FLOAT_EQ(fit.scaleX, test.expected.scaleX) << test.name;
        EXPECT_FLOAT_EQ(fit.scaleY, test.expected.scaleY) << test.name;
    }
}

} // namespace
} // namespace orvan
