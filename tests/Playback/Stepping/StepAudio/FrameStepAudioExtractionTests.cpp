#include "Playback/Stepping/StepAudio/FrameStepAudioExtraction.hpp"

#include "StepAudioMeasure.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>

namespace orvan {
namespace {

using namespace orvan::test;
using FrameStepAudioExtraction::Failure;

// The fixtures' tones are mono at 1/8; the resampler spreads a mono channel
// over both sides at -3 dB.
constexpr double toneAmplitude = 0.125 / std::numbers::sqrt2;
// One 48 kHz frame of a 440 Hz tone is 0.058 rad; a wrong grid is a frame
// or more off.
constexpr double phaseTolerance = 0.02;

FrameStepAudioSource source(const std::filesystem::path& url, std::optional<std::int64_t> trackID = std::nullopt)
{
    return { Uuid::random(), url, trackID };
}

FrameStepAudioExtraction::Result decode(
    const FrameStepAudioSource& source, double start, double end, const std::function<bool()>& isCurrent = [] {
        return true;
    })
{
    return FrameStepAudioExtraction::decode(source, start, end, isCurrent);
}

FrameStepPCM pcmOf(FrameStepAudioExtraction::Result result)
{
    auto* pcm = std::get_if<FrameStepPCM>(&result);
    EXPECT_NE(pcm, nullptr);
    return pcm ? std::move(*pcm) : FrameStepPCM {};
}

double phaseDistance(double a, double b) { return std::abs(std::remainder(a - b, 2 * std::numbers::pi)); }

struct Codec {
    std::string name;
    std::filesystem::path (*file)();
};

class StepAudioCodecs : public ::testing::TestWithParam<Codec> { };

// Every codec and rate lands on the same absolute grid: the tone keeps the
// phase it has in the source, wherever the window starts.
TEST_P(StepAudioCodecs, WindowsLieOnTheAbsoluteGrid)
{
    for (const auto& [start, end] : { std::pair { 0.0, 1.0 }, std::pair { 2.0, 3.0 }, std::pair { 3.37, 4.5 } }) {
        SCOPED_TRACE(start);
        const auto pcm = pcmOf(decode(source(GetParam().file()), start, end));
        ASSERT_EQ(pcm.firstFrame, *FrameStepPCM::frame(start));
        ASSERT_EQ(pcm.frameCount(), *FrameStepPCM::frame(end) - pcm.firstFrame);
        for (int channel = 0; channel < 2; ++channel) {
            const auto tone = ToneMeasure::of(pcm, 440, pcm.firstFrame + 2400, pcm.firstFrame + pcm.frameCount(), channel);
            EXPECT_NEAR(tone.amplitude, toneAmplitude, toneAmplitude * 0.1);
            EXPECT_LT(phaseDistance(tone.phase, 0), phaseTolerance) << tone.phase;
        }
    }
}

// A window at 0 is decoded from the start of the file: the tone is there from
// its first milliseconds.
TEST_P(StepAudioCodecs, AWindowAtZeroStartsWithTheFile)
{
    const auto pcm = pcmOf(decode(source(GetParam().file()), 0, 1));
    EXPECT_EQ(pcm.firstFrame, 0);
    EXPECT_GT(peak(pcm, 0, 480), toneAmplitude * 0.5);
}

// A window reaching past the end of the audio ends with the last converted
// frame: 6 s of audio, plus the rest of the last codec frame where the
// container keeps the encoder's padding (AAC in MP4: 1024 samples a frame).
TEST_P(StepAudioCodecs, AWindowPastTheEndEndsWithTheAudio)
{
    const auto pcm = pcmOf(decode(source(GetParam().file()), 4, 8));
    EXPECT_EQ(pcm.firstFrame, 4 * 48000);
    EXPECT_GE(pcm.frameCount(), 2 * 48000 - 100);
    EXPECT_LE(pcm.frameCount(), 2 * 48000 + 1024 * 48000 / 44100);
    EXPECT_GT(peak(pcm, pcm.firstFrame + pcm.frameCount() - 960, pcm.firstFrame + pcm.frameCount() - 480),
        toneAmplitude * 0.5);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StepAudioCodecs,
    ::testing::Values(Codec { "AAC44100", &TestMedia::toneAAC }, Codec { "MP344100", &TestMedia::toneMP3 },
        Codec { "Opus48000", &TestMedia::toneOpus }, Codec { "PCM48000", &TestMedia::tonePCM }),
    [](const auto& info) { return info.param.name; });

// The sound of this file begins 1.5 s after its video, at 44.1 kHz input
// sample 66,150 (a whole multiple of 147, the input period of the 48 kHz
// grid), so its first frame is 48 kHz frame 72,000 exactly: a window from 0
// is silent up to there and the tone follows at its true phase.
TEST(StepAudioExtraction, LateAudioGivesASilentLeadUpToItsFirstFrame)
{
    const auto pcm = pcmOf(decode(source(TestMedia::lateAudio()), 0, 3));
    ASSERT_EQ(pcm.firstFrame, 0);
    ASSERT_EQ(pcm.frameCount(), 3 * 48000);
    EXPECT_EQ(peak(pcm, 0, 72000), 0.0);
    EXPECT_GT(peak(pcm, 72000, 72000 + 110), toneAmplitude * 0.5);
    const auto tone = ToneMeasure::of(pcm, 440, 72000 + 2400, 3 * 48000);
    EXPECT_NEAR(tone.amplitude, toneAmplitude, toneAmplitude * 0.1);
    EXPECT_LT(phaseDistance(tone.phase, 0), phaseTolerance) << tone.phase;
}

// Track numbers count audio streams only: the second one lies behind the
// video stream; there is no third, and no fallback to another.
TEST(StepAudioExtraction, TrackNumbersCountAudioStreams)
{
    struct Case {
        std::optional<std::int64_t> track;
        std::optional<double> frequency;
    };
    for (const auto& [track, frequency] : { Case { std::nullopt, 440 }, Case { 1, 440 }, Case { 2, 880 },
             Case { 3, std::nullopt }, Case { 0, std::nullopt }, Case { -1, std::nullopt } }) {
        SCOPED_TRACE(track.value_or(-100));
        const auto result = decode(source(TestMedia::twoAudioTracks(), track), 1, 2);
        if (!frequency) {
            EXPECT_EQ(std::get_if<Failure>(&result), &std::get<Failure>(result));
            EXPECT_EQ(std::get<Failure>(result), Failure::unavailable);
            continue;
        }
        const auto pcm = pcmOf(result);
        const auto other = *frequency == 440 ? 880 : 440;
        EXPECT_NEAR(ToneMeasure::of(pcm, *frequency, 48000, 96000).amplitude, toneAmplitude, toneAmplitude * 0.15);
        EXPECT_LT(ToneMeasure::of(pcm, other, 48000, 96000).amplitude, toneAmplitude * 0.05);
    }
}

TEST(StepAudioExtraction, FilesWithoutUsableAudioAreUnavailable)
{
    for (const auto& url : { TestMedia::junk(), TestMedia::directory() / "missing.mp4" }) {
        SCOPED_TRACE(url);
        EXPECT_EQ(decode(source(url), 1, 2), FrameStepAudioExtraction::Result(Failure::unavailable));
    }
}

// A name that FFmpeg would read as a protocol is still the file of that name.
TEST(StepAudioExtraction, FileNamesAreNeverProtocols)
{
    const auto folder = std::filesystem::temp_directory_path() / ("orvan-step-audio-" + Uuid::random().toString());
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TestMedia::tonePCM(), folder / "concat:tone.wav");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const auto result = decode(source("concat:tone.wav"), 1, 2);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(std::holds_alternative<FrameStepPCM>(result));
}

// A window is allocated at its full size, so one that is not finite, runs
// backwards or is longer than the longest allowed is refused before any
// memory is taken.
TEST(StepAudioExtraction, WindowsOutsideTheLimitsAreUnavailable)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    const double longest = FrameStepAudioExtraction::maximumWindowDuration;
    struct Case {
        double start;
        double end;
    };
    for (const auto& [start, end] : { Case { 0, infinity }, Case { nan, 2 }, Case { 1, nan }, Case { -1, 2 },
             Case { 2, 1 }, Case { 2, 2 }, Case { 0, longest + 0.001 }, Case { 1, 1e12 }, Case { 1e300, 1e301 } }) {
        SCOPED_TRACE(testing::Message() << start << " " << end);
        EXPECT_EQ(decode(source(TestMedia::tonePCM()), start, end), FrameStepAudioExtraction::Result(Failure::unavailable));
    }
    EXPECT_TRUE(std::holds_alternative<FrameStepPCM>(decode(source(TestMedia::tonePCM()), 0, longest)));
}

// The currency test is asked before the file is opened, after its stream
// information and for every packet and frame: turning false at any of those
// points ends the decode as cancelled.
TEST(StepAudioExtraction, ACurrencyTestThatTurnsFalseCancelsTheDecode)
{
    EXPECT_EQ(decode(source(TestMedia::directory() / "missing.mp4"), 1, 2, [] { return false; }),
        FrameStepAudioExtraction::Result(Failure::cancelled));
    for (int answersTrue : { 1, 2, 3, 10, 100 }) {
        SCOPED_TRACE(answersTrue);
        int asked = 0;
        const auto result = decode(source(TestMedia::toneAAC()), 2, 3, [&] { return ++asked <= answersTrue; });
        EXPECT_EQ(result, FrameStepAudioExtraction::Result(Failure::cancelled));
        EXPECT_EQ(asked, answersTrue + 1);
    }
}

} // namespace
} // namespace orvan
