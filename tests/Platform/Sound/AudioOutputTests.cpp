#include "Platform/Sound/AudioOutput.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

std::vector<float> rendered(AudioPlayerQueue& player, std::int64_t frames)
{
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, -1.0f);
    player.render(out.data(), frames);
    return out;
}

// The player plays its buffers one after another, across the device's
// periods, at its gain, then silence; stopped, it plays silence and keeps
// what is scheduled.
TEST(AudioPlayerQueue, PlaysScheduledBuffersInOrderAtItsGain)
{
    AudioPlayerQueue player;
    player.schedule(AudioBuffer { { 1, 2, 3, 4 } });
    player.schedule(AudioBuffer { {} });
    player.schedule(AudioBuffer { { 5, 6 } });
    EXPECT_EQ(rendered(player, 2), (std::vector<float> { 0, 0, 0, 0 }));
    EXPECT_EQ(player.pendingFrames(), 3);

    player.setPlaying(true);
    player.setGain(0.5f);
    EXPECT_EQ(rendered(player, 1), (std::vector<float> { 0.5f, 1 }));
    EXPECT_EQ(rendered(player, 3), (std::vector<float> { 1.5f, 2, 2.5f, 3, 0, 0 }));
    EXPECT_EQ(player.pendingFrames(), 0);
    EXPECT_EQ(rendered(player, 1), (std::vector<float> { 0, 0 }));
}

TEST(AudioPlayerQueue, ClearingDropsWhatIsScheduledAndStops)
{
    AudioPlayerQueue player;
    player.schedule(AudioBuffer { { 1, 2, 3, 4 } });
    player.setPlaying(true);
    EXPECT_EQ(rendered(player, 1), (std::vector<float> { 1, 2 }));
    player.clear();
    EXPECT_EQ(player.pendingFrames(), 0);
    player.schedule(AudioBuffer { { 7, 8 } });
    EXPECT_EQ(rendered(player, 1), (std::vector<float> { 0, 0 }));
    player.setPlaying(true);
    EXPECT_EQ(rendered(player, 1), (std::vector<float> { 7, 8 }));
}

// Without sound hardware the output falls back to SDL's dummy driver, so
// this runs the same path everywhere.
TEST(SystemAudioOutput, StartsPlaysAndStops)
{
    SystemAudioOutput output;
    EXPECT_FALSE(output.isRunning());
    const auto error = output.start();
    ASSERT_EQ(error, std::nullopt) << *error;
    EXPECT_TRUE(output.isRunning());
    EXPECT_FALSE(SystemAudioOutput::driverName().empty());

    // Silence, a second of it, so nothing is heard where a device exists.
    output.schedule(AudioBuffer { std::vector<float>(2 * 48000, 0.0f) });
    output.play();
    EXPECT_GT(output.pendingFrames(), 0);
    output.stopPlayer();
    EXPECT_EQ(output.pendingFrames(), 0);

    SystemAudioOutput second;
    EXPECT_EQ(second.start(), std::nullopt);
    output.stop();
    EXPECT_FALSE(output.isRunning());
    EXPECT_TRUE(second.isRunning());
    EXPECT_EQ(output.start(), std::nullopt);
}

} // namespace
} // namespace orvan
