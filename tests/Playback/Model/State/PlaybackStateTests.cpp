/*
 * Checks the playback snapshot: its default values and the answers derived from its fields. Media
 * is present when the url is set, and the rate and kind queries depend on that before they look at
 * anything else. Equality reaches into the subtitle tracks, flags included.
 */
#include "Playback/Model/PlaybackState.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvan {
namespace {

TEST(PlaybackState, EmptyStateMeansNoMediaPausedAtNormalSpeed)
{
    const PlaybackState state;
    EXPECT_FALSE(state.url.has_value());
    EXPECT_EQ(state.mediaKind, MediaKind::unknown);
    EXPECT_TRUE(state.isPaused);
    EXPECT_EQ(state.volume, 100);
    EXPECT_EQ(state.speed, 1);
    EXPECT_EQ(state.direction, PlaybackDirection::forward);
    EXPECT_FALSE(state.areSubtitlesVisible);
    // One check covers eight optionals, so a failure tells that one of them is set but not which.
    EXPECT_FALSE(state.framesPerSecond || state.estimatedFrameNumber || state.estimatedFrameCount
        || state.videoSize || state.selectedAudioTrackID || state.selectedVideoTrackID
        || state.selectedSubtitleTrackID || state.trackingRate);
    EXPECT_FALSE(state.hasMedia());
    EXPECT_FALSE(state.isPlaying());
    EXPECT_EQ(state.positionRate(), 0);
}

struct RateCase {
    const char* name;
    PlaybackState state;
    double expectedRate;
};

// positionRate() is 0 without a url or while paused, so both are set here to give a state that
// moves. isAtEnd keeps its default, and callers change single fields of the copy they receive.
PlaybackState playing(double speed, PlaybackDirection direction, std::optional<double> trackingRate = {})
{
    return PlaybackState { .url = std::filesystem::path("/media/clip.mp4"),
        .mediaKind = MediaKind::video,
        .isPaused = false,
        .speed = speed,
        .trackingRate = trackingRate,
        .direction = direction };
}

TEST(PlaybackState, PositionRateFollowsTrackingThenSpeedAndStopsWhenNotPlaying)
{
    PlaybackState paused = playing(2, PlaybackDirection::forward);
    paused.isPaused = true;
    // Carries a tracking rate of 4, so the expected 0 shows that reaching the end overrides
    // tracking as well as speed.
    PlaybackState atEnd = playing(1.5, PlaybackDirection::backward, 4);
    atEnd.isAtEnd = true;
    PlaybackState noMedia = playing(1, PlaybackDirection::forward);
    noMedia.url.reset();

    // Speed takes its sign from the direction, so 1.5 backward gives -1.5. A tracking rate already
    // carries its own sign: 4 stays 4 under a backward direction, and applying the direction again
    // would reverse the motion.
    const RateCase cases[] = {
        { "forward speed", playing(2, PlaybackDirection::forward), 2 },
        { "backward speed", playing(1.5, PlaybackDirection::backward), -1.5 },
        { "tracking wins over speed and direction", playing(1.5, PlaybackDirection::backward, 4), 4 },
        { "backward tracking keeps its sign", playing(1, PlaybackDirection::forward, -8), -8 },
        { "paused", paused, 0 },
        { "at end", atEnd, 0 },
        { "no media", noMedia, 0 },
    };
    for (const RateCase& c : cases) {
        EXPECT_EQ(c.state.positionRate(), c.expectedRate) << c.name;
    }
}

TEST(PlaybackState, KindQueriesNeedMedia)
{
    PlaybackState state { .mediaKind = MediaKind::audio };
    // The kind is already audio, but without a url there is no media it could describe.
    EXPECT_FALSE(state.isAudioOnly());
    state.url = std::filesystem::path("/media/song.m4a");
    EXPECT_TRUE(state.isAudioOnly());
    EXPECT_FALSE(state.hasVideo());
}

TEST(PlaybackState, StatesDifferingInOneTrackFlagAreUnequal)
{
    const auto withSubtitle = [](bool isForced) {
        return PlaybackState { .subtitleTracks = { SubtitleTrack(1, "Signs", "en", false, isForced, false, {}) } };
    };
    // The two states are built separately, so equality has to compare the contents of their track
    // lists.
    EXPECT_EQ(withSubtitle(false), withSubtitle(false));
    EXPECT_NE(withSubtitle(false), withSubtitle(true));
}

} // namespace
} // namespace orvan
