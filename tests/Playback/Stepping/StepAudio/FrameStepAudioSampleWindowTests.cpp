#include "Playback/Stepping/StepAudio/FrameStepAudioSampleWindow.hpp"

#include "Playback/Stepping/StepAudio/FrameStepAudioExtraction.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace orvan {
namespace {

using FrameStepAudioExtraction::SampleWindow;
using FrameStepAudioExtraction::TimestampClock;

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A decoded frame holding one value: stereo planar float, or mono 16-bit.
Frame constantFrame(int rate, int count, float value, AVSampleFormat format = AV_SAMPLE_FMT_FLTP)
{
    Frame frame(av_frame_alloc());
    frame->sample_rate = rate;
    frame->nb_samples = count;
    frame->format = format;
    av_channel_layout_default(&frame->ch_layout, format == AV_SAMPLE_FMT_S16 ? 1 : 2);
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    if (format == AV_SAMPLE_FMT_S16) {
        auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
        std::fill(samples, samples + count, static_cast<std::int16_t>(value * 32768));
    } else {
        for (int channel = 0; channel < 2; ++channel) {
            auto* samples = reinterpret_cast<float*>(frame->data[channel]);
            std::fill(samples, samples + count, value);
        }
    }
    return frame;
}

float left(const FrameStepPCM& pcm, std::int64_t frame)
{
    return pcm.samples[static_cast<std::size_t>((frame - pcm.firstFrame) * 2)];
}

float right(const FrameStepPCM& pcm, std::int64_t frame)
{
    return pcm.samples[static_cast<std::size_t>((frame - pcm.firstFrame) * 2 + 1)];
}

// Frames in [from, to) whose left sample is silent.
std::int64_t silentFrames(const FrameStepPCM& pcm, std::int64_t from, std::int64_t to)
{
    std::int64_t silent = 0;
    for (auto frame = from; frame < to; ++frame)
        silent += std::abs(left(pcm, frame)) < 0.01f;
    return silent;
}

TEST(StepAudioTimestampClock, TimeBasesThatAreNotPositiveNumbersAreRefused)
{
    for (const auto& [numerator, denominator] : { std::pair { 0, 1000 }, std::pair { 1, 0 }, std::pair { -1, 1000 },
             std::pair { 1, -1000 } })
        EXPECT_FALSE(TimestampClock::make(numerator, denominator, 0, 0, 48000, 1024)) << numerator << "/" << denominator;
    EXPECT_FALSE(TimestampClock::make(1, 1000, std::nan(""), 0, 48000, 1024));
    EXPECT_TRUE(TimestampClock::make(1, 1000, 0, 0, 48000, 1024));
}

TEST(StepAudioTimestampClock, AFrameWithoutATimestampHasNoPlace)
{
    const auto clock = TimestampClock::make(1, 48000, 0, 0, 48000, 1024);
    EXPECT_EQ(clock->place(std::nullopt), std::nullopt);
}

// Millisecond timestamps of 1024-sample frames at 48 kHz, as FFmpeg writes
// them into Matroska (truncated: 21, 42, 64, 85 …), go back onto the codec's
// frame boundaries; times are counted from the container's start.
TEST(StepAudioTimestampClock, CoarseTimestampsGoBackOntoCodecFrameBoundaries)
{
    const auto clock = TimestampClock::make(1, 1000, 0.5, 500, 48000, 1024);
    ASSERT_TRUE(clock && clock->hasFrameGrid());
    struct Case {
        std::int64_t timestamp;
        double time;
    };
    for (const auto& [timestamp, time] : { Case { 521, 1024.0 / 48000 + 0.5 }, Case { 542, 2048.0 / 48000 + 0.5 },
             Case { 564, 3072.0 / 48000 + 0.5 }, Case { 585, 4096.0 / 48000 + 0.5 }, Case { 600, 0.6 } }) {
        const auto placement = clock->place(timestamp);
        ASSERT_TRUE(placement);
        EXPECT_DOUBLE_EQ(placement->time, time - 0.5) << timestamp;
        EXPECT_DOUBLE_EQ(placement->uncertainty, 0.001);
    }
}

TEST(StepAudioTimestampClock, FineOrFrameSizedUnitsHaveNoGrid)
{
    EXPECT_FALSE(TimestampClock::make(1, 48000, 0, 0, 48000, 1024)->hasFrameGrid());
    EXPECT_FALSE(TimestampClock::make(1024, 48000, 0, 0, 48000, 1024)->hasFrameGrid());
    EXPECT_FALSE(TimestampClock::make(1, 1000, 0, std::nullopt, 48000, 1024)->hasFrameGrid());
    EXPECT_FALSE(TimestampClock::make(1, 1000, 0, 0, 48000, 0)->hasFrameGrid());
}

TEST(StepAudioSampleWindow, WindowsOutsideTheLimitsAreNotMade)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const auto& [start, end] : { std::pair { -0.5, 1.0 }, std::pair { 1.0, 1.0 }, std::pair { 2.0, 1.0 },
             std::pair { 0.0, infinity }, std::pair { std::nan(""), 1.0 },
             std::pair { 0.0, FrameStepAudioExtraction::maximumWindowDuration + 1 } })
        EXPECT_FALSE(SampleWindow::make(start, end)) << start << " " << end;
    const auto window = SampleWindow::make(9, 13);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->firstFrame(), 432000);
    EXPECT_EQ(window->endFrame(), 624000);
}

// 44.1 kHz input sample 66,150 (1.5 s) is a multiple of 147, the input
// period of the 48 kHz grid: the converter starts on it, at frame 72,000.
TEST(StepAudioSampleWindow, A44100HzFrameAtSample66150StartsAtFrame72000)
{
    auto window = SampleWindow::make(1.4, 1.6);
    ASSERT_TRUE(window->append(*constantFrame(44100, 4410, 0.5f), 1.5, 0.0005));
    ASSERT_TRUE(window->flush());
    const auto pcm = std::move(*window).result();
    ASSERT_TRUE(pcm);
    EXPECT_EQ(silentFrames(*pcm, pcm->firstFrame, 72000), 72000 - pcm->firstFrame);
    EXPECT_NE(left(*pcm, 72000), 0.0f);
    EXPECT_EQ(silentFrames(*pcm, 72000 + 50, 72000 + 4700), 0);
}

// The next frame's timestamp may miss the expected sample by the timestamp
// uncertainty (rounded up) and one sample more and still continue the
// converter; a larger jump realigns it to the new time, leaving silence.
TEST(StepAudioSampleWindow, SmallTimestampJitterContinuesALargerJumpRealigns)
{
    struct Case {
        int late;
        std::int64_t gap;
    };
    // At 48 kHz with 1 ms uncertainty the tolerance is 48 + 1 samples.
    for (const auto& [late, gap] : { Case { 0, 0 }, Case { 49, 0 }, Case { -49, 0 }, Case { 50, 50 }, Case { 480, 480 } }) {
        SCOPED_TRACE(late);
        auto window = SampleWindow::make(0.9, 1.2);
        ASSERT_TRUE(window->append(*constantFrame(48000, 1024, 0.5f), 1.0, 0.001));
        ASSERT_TRUE(window->append(*constantFrame(48000, 1024, 0.5f), (48000.0 + 1024 + late) / 48000, 0.001));
        ASSERT_TRUE(window->flush());
        const auto pcm = std::move(*window).result();
        ASSERT_TRUE(pcm);
        EXPECT_EQ(silentFrames(*pcm, 48000, 48000 + 2048 + gap), gap);
    }
}

// A converter reads the planes and sample size it was made for: a frame of
// another format or layout gets a converter of its own.
TEST(StepAudioSampleWindow, AFrameOfAnotherFormatGetsItsOwnConverter)
{
    auto window = SampleWindow::make(0.9, 1.2);
    ASSERT_TRUE(window->append(*constantFrame(48000, 1024, 0.25f), 1.0, 0.001));
    ASSERT_TRUE(window->append(*constantFrame(48000, 1024, 0.5f, AV_SAMPLE_FMT_S16), (48000.0 + 1024) / 48000, 0.001));
    ASSERT_TRUE(window->flush());
    const auto pcm = std::move(*window).result();
    ASSERT_TRUE(pcm);
    EXPECT_FLOAT_EQ(left(*pcm, 48000 + 512), 0.25f);
    EXPECT_FLOAT_EQ(right(*pcm, 48000 + 512), 0.25f);
    // Mono spreads over both sides at -3 dB.
    EXPECT_NEAR(left(*pcm, 48000 + 1024 + 512), 0.5f / std::sqrt(2.0f), 0.001);
    EXPECT_NEAR(right(*pcm, 48000 + 1024 + 512), 0.5f / std::sqrt(2.0f), 0.001);
}

TEST(StepAudioSampleWindow, FramesWithoutSamplesOrUsableTimesAreRefused)
{
    auto window = SampleWindow::make(0.9, 1.2);
    auto noRate = constantFrame(48000, 16, 0.5f);
    noRate->sample_rate = 0;
    EXPECT_FALSE(window->append(*noRate, 1.0, 0.001));
    auto madeUpRate = constantFrame(48000, 16, 0.5f);
    madeUpRate->sample_rate = 2147483647;
    EXPECT_FALSE(window->append(*madeUpRate, 1.0, 0.001));
    auto noSamples = constantFrame(48000, 16, 0.5f);
    noSamples->nb_samples = 0;
    EXPECT_FALSE(window->append(*noSamples, 1.0, 0.001));
    for (double time : { std::nan(""), std::numeric_limits<double>::infinity(), 1e12, -1e12 })
        EXPECT_FALSE(window->append(*constantFrame(48000, 16, 0.5f), time, 0.001)) << time;
    EXPECT_FALSE(window->append(*constantFrame(48000, 16, 0.5f), 1.0, std::nan("")));
}

// Only what was converted comes back: nothing at all, or frames that all lie
// before the window, give no result.
TEST(StepAudioSampleWindow, TheResultEndsWithTheLastConvertedFrame)
{
    EXPECT_FALSE(std::move(*SampleWindow::make(0.9, 1.2)).result());

    auto before = SampleWindow::make(0.9, 1.2);
    ASSERT_TRUE(before->append(*constantFrame(48000, 1024, 0.5f), 0.5, 0.001));
    EXPECT_FALSE(std::move(*before).result());

    auto partly = SampleWindow::make(0.9, 1.2);
    ASSERT_TRUE(partly->append(*constantFrame(48000, 1024, 0.5f), 1.0, 0.001));
    ASSERT_TRUE(partly->flush());
    const auto pcm = std::move(*partly).result();
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->firstFrame, 43200);
    EXPECT_EQ(pcm->frameCount(), 48000 + 1024 - 43200);
}

} // namespace
} // namespace orvan
