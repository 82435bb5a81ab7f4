#include "Platform/Media/DecodedFrameCache.hpp"

#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <malloc.h>

namespace orvan {
namespace {

using test::TestMedia;

constexpr double frame = 1.0 / 25;
constexpr double wait = 60; // seconds; a loaded machine decodes slowly

// The frame code of a picture converted from a clip `sourceWidth` wide
// whose code cells are `cell` pixels, read from its pixels.
int frameCode(const DecodedFrame& picture, int sourceWidth, int sourceHeight, int cell)
{
    const double scale = static_cast<double>(picture.width) / sourceWidth;
    const int y = static_cast<int>((sourceHeight - cell / 2.0) * scale);
    int code = 0;
    for (int bit = 0; bit < 12; ++bit) {
        const int x = static_cast<int>((bit * cell + cell / 2.0) * scale);
        // The luma plane comes first: a white cell is bright in it.
        const auto luma = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
        if (luma > 128)
            code |= 1 << bit;
    }
    return code;
}

std::optional<int> codeAt(const DecodedFrameCache& cache, double target, int sourceWidth = 1280, int sourceHeight = 720,
    int cell = TestMedia::codeCellSize)
{
    const auto shown = cache.frameAt(target, frame * 1.25);
    if (!shown)
        return std::nullopt;
    return frameCode(*shown->frame, sourceWidth, sourceHeight, cell);
}

std::int64_t pictureBytes(int width, int height) { return DecodedFrame::byteCount(width, height); }

TEST(DecodedFrameCache, DecodesTheTargetsKeyframeIntervalAtTheOutputSize)
{
    DecodedFrameCache cache(TestMedia::counter720p(), 512 << 20);
    cache.setOutputSize(640, 480); // a 4:3 view: the 16:9 picture fits its width
    cache.demand(3.0);
    ASSERT_TRUE(cache.waitUntilIdle(wait));

    const auto shown = cache.frameAt(3.0, frame * 1.25);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame->width, 640);
    EXPECT_EQ(shown->frame->height, 360);
    EXPECT_NEAR(shown->frame->position, 3.0, 1e-9);
    EXPECT_NEAR(shown->intervalStart, 2.0, 1e-9);
    // The interval is the 2 s between keyframes, and only it.
    EXPECT_EQ(cache.bytesHeld(), 50 * pictureBytes(640, 360));

    struct Case {
        double target;
        std::optional<int> code;
    };
    const Case cases[] = {
        { 2.0, 50 }, // the keyframe
        { 3.0, 75 },
        { 3.0 + frame / 2, 75 }, // between two frames: the earlier is shown
        { 3.0 + frame - 1e-4, 75 },
        { 4.0 - 1e-4, 99 }, // the interval's last frame
        { 4.0, std::nullopt }, // the next keyframe's interval is not decoded
        { 2.0 - 1e-4, std::nullopt },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt },
        { -std::numeric_limits<double>::infinity(), std::nullopt },
    };
    for (const auto& [target, code] : cases)
        EXPECT_EQ(codeAt(cache, target), code) << "at " << target;

    const auto code = [](const std::shared_ptr<const DecodedFrame>& picture) {
        return picture ? std::optional(frameCode(*picture, 1280, 720, TestMedia::codeCellSize)) : std::nullopt;
    };
    EXPECT_EQ(code(cache.neighbourOf(3.0, -1, frame * 1.25)), 74);
    EXPECT_EQ(code(cache.neighbourOf(3.0 + frame / 2, 1, frame * 1.25)), 76);
    EXPECT_EQ(code(cache.neighbourOf(2.0, -1, frame * 1.25)), std::nullopt) << "the interval before is not decoded";
    EXPECT_EQ(code(cache.neighbourOf(4.0 - 1e-4, 1, frame * 1.25)), std::nullopt);
}

TEST(DecodedFrameCache, TargetsThatAreNotFiniteDecodeNothingAndNegativeOnesShowTheFirstPicture)
{
    DecodedFrameCache cache(TestMedia::counter720p(), 512 << 20);
    cache.setOutputSize(320, 180);
    cache.demand(std::numeric_limits<double>::quiet_NaN());
    cache.demand(std::numeric_limits<double>::infinity());
    cache.prefetch(-std::numeric_limits<double>::infinity());
    ASSERT_TRUE(cache.waitUntilIdle(wait));
    EXPECT_EQ(cache.bytesHeld(), 0);

    cache.demand(-1.0);
    ASSERT_TRUE(cache.waitUntilIdle(wait));
    EXPECT_EQ(codeAt(cache, -1.0), 0);
    EXPECT_EQ(codeAt(cache, 0.0), 0);
    EXPECT_EQ(codeAt(cache, 1.99), 49);
}

TEST(DecodedFrameCache, AFirstPictureAfterTheStartIsShownBeforeIt)
{
    // A transport stream whose first picture comes about 1.4 s after its
    // sound begins, with B-frames.
    DecodedFrameCache cache(TestMedia::lateFirstPicture(), 512 << 20);
    cache.setOutputSize(640, 360);
    cache.demand(0.0);
    ASSERT_TRUE(cache.waitUntilIdle(wait));
    const auto first = cache.frameAt(0.0, frame * 1.25);
    ASSERT_TRUE(first);
    EXPECT_NEAR(first->frame->position, 1.4, 0.1);
    const double start = first->frame->position;
    EXPECT_EQ(frameCode(*first->frame, 640, 360, 20), 0);
    EXPECT_EQ(codeAt(cache, start + frame + 1e-4, 640, 360, 20), 1);
    EXPECT_EQ(codeAt(cache, start + 49 * frame + 1e-4, 640, 360, 20), 49);

    cache.demand(start + 2.5);
    ASSERT_TRUE(cache.waitUntilIdle(wait));
    EXPECT_EQ(codeAt(cache, start + 2.5 + 1e-4, 640, 360, 20), 62);
    const auto neighbour = cache.neighbourOf(start + 50 * frame + 1e-4, -1, frame * 1.25);
    ASSERT_TRUE(neighbour) << "adjacent intervals step into each other";
    EXPECT_EQ(frameCode(*neighbour, 640, 360, 20), 49);
}

// A file says how wide its pixels are: before a view gives a size, its
// pictures keep within the pixels the file holds, however wide it says.
TEST(DecodedFrameCache, PicturesOfAnyShapeFitTheSourcesPixelsWithoutAView)
{
    DecodedFrameCache cache(TestMedia::Unusual::widePixels(), 512 << 20);
    cache.demand(0.5);
    ASSERT_TRUE(cache.waitUntilIdle(wait));
    const auto shown = cache.frameAt(0.5, frame * 1.25);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame->width, 64);
    EXPECT_EQ(shown->frame->height, 2);
    EXPECT_LE(cache.bytesHeld(), 25 * pictureBytes(64, 48));
}

TEST(DecodedFrameCache, HoldsNoMoreThanItsLimitAndDropsThePicturesFarthestFromTheDemand)
{
    // Room for two and a half intervals of 50 pictures.
    const auto limit = 125 * pictureBytes(320, 180);
    DecodedFrameCache cache(TestMedia::counter720p(), limit);
    cache.setOutputSize(320, 180);
    for (const double target : { 1.0, 3.0, 5.0 }) {
        cache.demand(target);
        ASSERT_TRUE(cache.waitUntilIdle(wait));
    }
    // The 25 pictures farthest from 5 s went.
    EXPECT_EQ(codeAt(cache, 1.0 - frame / 2), std::nullopt);
    EXPECT_EQ(codeAt(cache, 1.0), 25);
    EXPECT_EQ(codeAt(cache, 3.0), 75);
    EXPECT_EQ(codeAt(cache, 5.96), 149);
    EXPECT_LE(cache.peakBytesHeld(), limit);
    EXPECT_EQ(cache.bytesHeld(), limit);

    // An interval larger than the whole limit is cut short where it fills it.
    const auto small = 20 * pictureBytes(320, 180);
    DecodedFrameCache tight(TestMedia::counter720p(), small);
    tight.setOutputSize(320, 180);
    tight.demand(2.2);
    ASSERT_TRUE(tight.waitUntilIdle(wait));
    EXPECT_EQ(codeAt(tight, 2.2), 55);
    EXPECT_EQ(codeAt(tight, 2.0 + 20 * frame + 1e-4), std::nullopt);
    // A demand late in the interval keeps the pictures before it.
    tight.demand(3.8);
    ASSERT_TRUE(tight.waitUntilIdle(wait));
    EXPECT_EQ(codeAt(tight, 3.8), 95);
    EXPECT_EQ(codeAt(tight, 3.2), 80);
    EXPECT_EQ(codeAt(tight, 3.2 - frame / 2), std::nullopt);
    EXPECT_EQ(codeAt(tight, 2.2), std::nullopt);
    EXPECT_LE(tight.peakBytesHeld(), small);
}

// Bytes allocated and not yet freed, over every heap of the process.
std::size_t bytesInUse()
{
    const auto heaps = mallinfo2();
    return heaps.uordblks + heaps.hblkhd;
}

TEST(DecodedFrameCache, AnIdleCacheHoldsItsPicturesAndNotItsDecoders)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the system's";
#endif
    const auto before = static_cast<std::int64_t>(bytesInUse());
    DecodedFrameCache cache(TestMedia::counter720p(), 512 << 20);
    cache.setOutputSize(320, 180);
    // Decoding takes several pictures of 1280x720 (1.4 MB each), and the
    // decoder keeps them for reuse while it is open.
    for (const double target : { 0.5, 2.5 }) {
        cache.demand(target);
        ASSERT_TRUE(cache.waitUntilIdle(wait));
        const auto added = static_cast<std::int64_t>(bytesInUse()) - before;
        EXPECT_LT(added, cache.bytesHeld() + (2 << 20)) << "at " << target << " s";
    }
    EXPECT_EQ(codeAt(cache, 0.5), 12);
    EXPECT_EQ(codeAt(cache, 2.5), 62);
}

TEST(DecodedFrameCache, DamagedAndUnreadableFilesCoverOnlyWhatCanBeDecoded)
{
    // The transport stream's pictures start 0.01 s after its sound, just
    // after the time a seek to its start asks for.
    const std::pair<std::filesystem::path, int> damaged[] = { { TestMedia::truncatedMP4(), 25 },
        { TestMedia::truncatedTS(), 24 } };
    for (const auto& [file, codeAtOneSecond] : damaged) {
        SCOPED_TRACE(file.filename().string());
        DecodedFrameCache cache(file, 512 << 20);
        cache.setOutputSize(640, 360);
        cache.demand(1.0);
        ASSERT_TRUE(cache.waitUntilIdle(wait));
        EXPECT_EQ(codeAt(cache, 1.0, 640, 360, 20), codeAtOneSecond);
        // The last interval, cut off mid-way by the damage, covers what
        // could be decoded of it.
        cache.demand(4.5);
        ASSERT_TRUE(cache.waitUntilIdle(wait));
        EXPECT_TRUE(cache.frameAt(4.5, frame * 1.25));
        // Past the cut nothing is covered, and asking again decodes nothing.
        cache.demand(9.0);
        ASSERT_TRUE(cache.waitUntilIdle(wait));
        EXPECT_FALSE(cache.frameAt(9.0, frame * 1.25));
        const auto held = cache.bytesHeld();
        cache.demand(9.0);
        ASSERT_TRUE(cache.waitUntilIdle(wait));
        EXPECT_EQ(cache.bytesHeld(), held);
        EXPECT_FALSE(cache.isUnusable());
    }

    DecodedFrameCache junk(TestMedia::junk(), 512 << 20);
    junk.demand(0.0);
    ASSERT_TRUE(junk.waitUntilIdle(wait));
    EXPECT_TRUE(junk.isUnusable());
    EXPECT_FALSE(junk.frameAt(0.0, 1));
}

} // namespace
} // namespace orvan
