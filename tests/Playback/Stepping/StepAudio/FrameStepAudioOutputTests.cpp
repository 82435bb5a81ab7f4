#include "Playback/Stepping/StepAudio/FrameStepAudioOutput.hpp"

#include "RecordingAudioOutput.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvan {
namespace {

using test::RecordingAudioOutput;

class StepAudioOutput : public ::testing::Test {
protected:
    StepAudioOutput()
        : engine(new RecordingAudioOutput)
        , output(std::unique_ptr<AudioOutput>(engine))
    {
    }

    RecordingAudioOutput* engine;
    FrameStepAudioOutput output;
    const FrameStepPCM snippet { 100, { 0.1f, 0.2f, 0.3f, 0.4f } };
};

// The engine's volume curve: the cube of the volume's fraction. Muted is
// silent; a volume below 0 or not a number is 0, and one above 100 (the
// engine amplifies up to 130) plays no louder than 100.
TEST(StepAudioGain, FollowsTheEngineVolumeWithinZeroAndOne)
{
    struct Case {
        double volume;
        bool muted;
        float gain;
    };
    const Case cases[] = {
        { 100, false, 1 },
        { 50, false, 0.125f },
        { 0, false, 0 },
        { 50, true, 0 },
        { 100, true, 0 },
        { -10, false, 0 },
        { std::nan(""), false, 0 },
        { 130, false, 1 },
        { std::numeric_limits<double>::infinity(), false, 1 },
    };
    for (const auto& [volume, muted, gain] : cases)
        EXPECT_FLOAT_EQ(FrameStepAudioOutput::gain(volume, muted), gain) << volume << " " << muted;
}

TEST_F(StepAudioOutput, VolumeAndMuteReachTheOutputAtOnce)
{
    EXPECT_EQ(engine->gain, 1.0f);
    output.setVolume(50);
    EXPECT_EQ(engine->gain, 0.125f);
    output.setMuted(true);
    EXPECT_EQ(engine->gain, 0.0f);
    output.setMuted(false);
    EXPECT_EQ(engine->gain, 0.125f);
}

// Each snippet plays from its beginning and cuts off the one before; the
// output starts with the first.
TEST_F(StepAudioOutput, EachSnippetCutsOffTheOneBefore)
{
    EXPECT_EQ(output.play(snippet).playing, FrameStepAudioOutput::Playing::started);
    EXPECT_EQ(output.play(snippet).playing, FrameStepAudioOutput::Playing::started);
    EXPECT_EQ(engine->calls,
        (std::vector<std::string> { "stopPlayer", "start", "schedule", "play", "stopPlayer", "schedule", "play" }));
    ASSERT_EQ(engine->scheduled.size(), 2u);
    EXPECT_EQ(engine->scheduled[1].samples, snippet.samples);
}

// Only a snippet that is scheduled on a running output counts as playing, so
// nothing is reported as started when nothing sounds.
TEST_F(StepAudioOutput, NothingPlaysWithoutSamplesOrAnOutput)
{
    const auto empty = output.play(FrameStepPCM { 100, {} });
    EXPECT_EQ(empty.playing, FrameStepAudioOutput::Playing::nothingToPlay);
    EXPECT_EQ(engine->calls, (std::vector<std::string> { "stopPlayer" }));

    engine->startError = "no sound device opens";
    const auto unavailable = output.play(snippet);
    EXPECT_EQ(unavailable.playing, FrameStepAudioOutput::Playing::outputUnavailable);
    EXPECT_EQ(unavailable.error, "no sound device opens");
    EXPECT_TRUE(engine->scheduled.empty());
}

TEST_F(StepAudioOutput, FlushStopsThePlayerStopStopsTheOutputToo)
{
    ASSERT_EQ(output.play(snippet).playing, FrameStepAudioOutput::Playing::started);
    engine->calls.clear();
    output.flush();
    EXPECT_EQ(engine->calls, (std::vector<std::string> { "stopPlayer" }));
    EXPECT_TRUE(engine->running);
    output.stop();
    EXPECT_EQ(engine->calls, (std::vector<std::string> { "stopPlayer", "stopPlayer", "stop" }));
    EXPECT_FALSE(engine->running);
}

// The shipped output: the system's sound, or SDL's dummy driver without one.
TEST(StepAudioOutputOnTheSystem, PlaysASnippet)
{
    FrameStepAudioOutput output;
    output.setMuted(true);
    const auto result = output.play(FrameStepPCM { 0, std::vector<float>(2 * 480, 0.0f) });
    EXPECT_EQ(result.playing, FrameStepAudioOutput::Playing::started) << result.error;
    EXPECT_TRUE(output.engine().isRunning());
    output.stop();
    EXPECT_FALSE(output.engine().isRunning());
}

} // namespace
} // namespace orvan
