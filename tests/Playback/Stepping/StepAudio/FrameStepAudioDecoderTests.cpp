#include "Playback/Stepping/StepAudio/FrameStepAudioDecoder.hpp"

#include "StepAudioMeasure.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvan {
namespace {

using namespace orvan::test;
using FrameStepAudioExtraction::Failure;

FrameStepPCM counting(std::int64_t firstFrame, std::int64_t frames)
{
    FrameStepPCM pcm { firstFrame, {} };
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        pcm.samples.push_back(static_cast<float>(frame));
        pcm.samples.push_back(static_cast<float>(-frame));
    }
    return pcm;
}

TEST(FrameStepPCM, FramesAreMediaTimesOnThe48kHzGridRoundedHalfAway)
{
    EXPECT_EQ(FrameStepPCM::frame(10.30), 494400);
    EXPECT_EQ(FrameStepPCM::frame(0.5 / 48000), 1);
    EXPECT_EQ(FrameStepPCM::frame(-0.5 / 48000), -1);
    for (double time : { std::nan(""), std::numeric_limits<double>::infinity(), FrameStepPCM::frameLimitTime, 1e300 })
        EXPECT_EQ(FrameStepPCM::frame(time), std::nullopt) << time;
}

TEST(FrameStepPCM, SlicesComeInPlayingOrderWithTheirChannelsKept)
{
    // Frames 480 … 1439 hold their own offset on the left, its negation on
    // the right.
    const auto pcm = counting(480, 960);

    const auto forward = pcm.slice({ 0.015, 0.016 });
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->firstFrame, 720);
    ASSERT_EQ(forward->frameCount(), 48);
    EXPECT_EQ(forward->samples[0], 240);
    EXPECT_EQ(forward->samples[1], -240);

    const auto backward = pcm.slice({ 0.016, 0.015 });
    ASSERT_TRUE(backward);
    EXPECT_EQ(backward->firstFrame, 720);
    ASSERT_EQ(backward->frameCount(), 48);
    EXPECT_EQ(backward->samples[0], 287);
    EXPECT_EQ(backward->samples[1], -287);
    for (std::int64_t frame = 0; frame < 48; ++frame) {
        EXPECT_EQ(backward->samples[frame * 2], forward->samples[(47 - frame) * 2]);
        EXPECT_EQ(backward->samples[frame * 2 + 1], forward->samples[(47 - frame) * 2 + 1]);
    }
}

TEST(FrameStepPCM, RangesNotCoveredOrNotPlayableGiveNoSlice)
{
    const auto pcm = counting(480, 960); // 0.01 s … 0.03 s
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const AudioPreviewRange ranges[] = {
        { 0.0099, 0.02 }, // starts before the samples
        { 0.02, 0.0301 }, // ends after them
        { 0.02, 0.02 }, // empty
        { 0.02, 0.0200001 }, // shorter than a frame
        { -0.01, 0.02 },
        { 0.02, infinity },
        { std::nan(""), 0.02 },
        { 0.02, FrameStepPCM::frameLimitTime },
    };
    for (const auto& range : ranges)
        EXPECT_EQ(pcm.slice(range), std::nullopt) << range.start << " " << range.end;
    EXPECT_TRUE(pcm.slice({ 0.03, 0.01 }));
}

TEST(FrameStepPCM, TheBufferCarriesTheSamplesAsTheOutputPlaysThem)
{
    EXPECT_EQ(FrameStepPCM {}.makeBuffer(), std::nullopt);
    const auto pcm = counting(0, 3);
    EXPECT_EQ(pcm.makeBuffer(), AudioBuffer { pcm.samples });
}

TEST(AudioPreviewRange, PlayableDirectionAndDuration)
{
    EXPECT_TRUE((AudioPreviewRange { 1, 2 }.isPlayable()));
    EXPECT_FALSE((AudioPreviewRange { 1, 1 }.isPlayable()));
    EXPECT_FALSE((AudioPreviewRange { -1, 1 }.isPlayable()));
    EXPECT_FALSE((AudioPreviewRange { 1, std::nan("") }.isPlayable()));
    EXPECT_EQ((AudioPreviewRange { 2, 1 }.mpvDirection()), "backward");
    EXPECT_EQ((AudioPreviewRange { 1, 2 }.mpvDirection()), "forward");
    EXPECT_EQ((AudioPreviewRange { 2, 1.5 }.duration()), 0.5);
}

class StepAudioDecoder : public ::testing::Test {
protected:
    // Decodes through the cache, counting how often the currency test is
    // asked: once for a range served from the cached window, many times for
    // a decode.
    FrameStepAudioDecoder::Samples samples(const AudioPreviewRange& range, const FrameStepAudioSource& from)
    {
        asked = 0;
        return decoder.samples(from, range, [this] {
            ++asked;
            return true;
        });
    }
    FrameStepAudioDecoder::Samples samples(const AudioPreviewRange& range) { return samples(range, source); }

    FrameStepAudioDecoder decoder;
    FrameStepAudioSource source { Uuid::random(), TestMedia::tonePCM(), std::nullopt };
    int asked = 0;
};

// A forward step and the backward step back are served from one window: the
// backward slice is the forward one with its frames reversed.
TEST_F(StepAudioDecoder, ForwardAndBackwardStepsShareOneWindow)
{
    const auto forward = samples({ 2.30, 2.34 });
    ASSERT_TRUE(forward.pcm);
    EXPECT_GT(asked, 3);
    EXPECT_EQ(forward.pcm->firstFrame, *FrameStepPCM::frame(2.30));
    EXPECT_EQ(forward.pcm->frameCount(), 1920);

    const auto backward = samples({ 2.34, 2.30 });
    ASSERT_TRUE(backward.pcm);
    EXPECT_EQ(asked, 1);
    auto reversed = forward.pcm->samples;
    for (std::size_t frame = 0; frame < reversed.size() / 2; ++frame) {
        reversed[frame * 2] = forward.pcm->samples[reversed.size() - 2 - frame * 2];
        reversed[frame * 2 + 1] = forward.pcm->samples[reversed.size() - 1 - frame * 2];
    }
    EXPECT_EQ(backward.pcm->samples, reversed);

    // The window [1 s, 5 s] serves every step inside it.
    EXPECT_TRUE(samples({ 1.0, 1.04 }).pcm);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(samples({ 4.96, 5.0 }).pcm);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(samples({ 5.0, 5.04 }).pcm);
    EXPECT_GT(asked, 1);
}

TEST_F(StepAudioDecoder, AWindowNeverStartsBeforeZero)
{
    ASSERT_TRUE(samples({ 0.5, 0.54 }).pcm);
    // The window [0 s, 4 s] holds the very start.
    EXPECT_TRUE(samples({ 0.0, 0.04 }).pcm);
    EXPECT_EQ(asked, 1);
}

TEST_F(StepAudioDecoder, AnotherTrackOrLoadDecodesAgain)
{
    ASSERT_TRUE(samples({ 2.30, 2.34 }).pcm);
    auto otherTrack = source;
    otherTrack.trackID = 1;
    EXPECT_TRUE(samples({ 2.30, 2.34 }, otherTrack).pcm);
    EXPECT_GT(asked, 1);
    EXPECT_TRUE(samples({ 2.30, 2.34 }, FrameStepAudioSource { Uuid::random(), source.url, 1 }).pcm);
    EXPECT_GT(asked, 1);
    decoder.clear();
    EXPECT_TRUE(samples({ 2.30, 2.34 }).pcm);
    EXPECT_GT(asked, 1);
}

// Unplayable ranges, and ranges whose window would be longer than one decode
// may fill, give nothing without a decode.
TEST_F(StepAudioDecoder, RangesOutsideTheLimitsGiveNothingWithoutDecoding)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const AudioPreviewRange ranges[] = {
        { 2, 2 },
        { -1, 2 },
        { 2, infinity },
        { 0, 1e12 },
        { 5, 5 + FrameStepAudioExtraction::maximumWindowDuration },
        { 1e15, 1e15 + 0.04 },
        { FrameStepPCM::frameLimitTime, 1 },
    };
    for (const auto& range : ranges) {
        const auto result = samples(range);
        EXPECT_EQ(result.pcm, std::nullopt) << range.start << " " << range.end;
        EXPECT_EQ(result.failure, std::nullopt);
        EXPECT_EQ(asked, 0);
    }
}

// The file ends at 6 s: a range beyond it gives nothing even from a fresh
// decode, and a range that reaches past it gives nothing either.
TEST_F(StepAudioDecoder, RangesBeyondTheAudioGiveNothing)
{
    EXPECT_EQ(samples({ 7.0, 7.04 }).pcm, std::nullopt);
    EXPECT_EQ(samples({ 5.98, 6.02 }).pcm, std::nullopt);
    EXPECT_TRUE(samples({ 5.94, 5.98 }).pcm);
}

TEST_F(StepAudioDecoder, AFailedDecodeIsPassedOnAndKeepsTheCachedWindow)
{
    ASSERT_TRUE(samples({ 2.30, 2.34 }).pcm);
    const FrameStepAudioSource junk { source.session, TestMedia::junk(), std::nullopt };
    EXPECT_EQ(samples({ 2.30, 2.34 }, junk).failure, Failure::unavailable);

    // The earlier window still serves its source.
    EXPECT_TRUE(samples({ 2.34, 2.30 }).pcm);
    EXPECT_EQ(asked, 1);
}

TEST_F(StepAudioDecoder, ACancelledDecodeGivesNothingAndCachesNothing)
{
    EXPECT_EQ(decoder.samples(source, { 2.30, 2.34 }, [] { return false; }).pcm, std::nullopt);
    int asked = 0;
    EXPECT_EQ(decoder.samples(source, { 2.30, 2.34 }, [&] { return ++asked < 20; }).failure, Failure::cancelled);

    // Superseded only once the window is decoded (the last question): the
    // window is dropped, not cached.
    ASSERT_TRUE(samples({ 2.30, 2.34 }).pcm);
    const int questionsOfADecode = this->asked;
    decoder.clear();
    asked = 0;
    const auto late = decoder.samples(source, { 2.30, 2.34 }, [&] { return ++asked < questionsOfADecode; });
    EXPECT_EQ(late.pcm, std::nullopt);
    EXPECT_EQ(late.failure, std::nullopt);
    EXPECT_EQ(asked, questionsOfADecode);
    ASSERT_TRUE(samples({ 2.30, 2.34 }).pcm);
    EXPECT_EQ(this->asked, questionsOfADecode);
}

} // namespace
} // namespace orvan
