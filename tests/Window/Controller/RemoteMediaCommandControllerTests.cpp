// What the player hands the desktop's media keys and "now playing" display,
// through a recording command center.
#include "Window/Controller/Services/RemoteMediaCommandController.hpp"

#include <gtest/gtest.h>

#include <array>

namespace orvan {
namespace {

// Stands in for the desktop: it keeps the last value the controller set for each command and the
// last thing it published, so a test can read them back, and send() plays the part of a key press.
// Both arrays are indexed by the enumerator's value without a bounds check, so a fourth
// RemoteCommand would need larger arrays.
class RecordingCenter final : public RemoteCommandCenter {
public:
    std::array<std::function<void()>, 3> handlers;
    // Starts as true, and status below as playing, so that a test expecting disabled commands or a
    // stopped status passes only if the controller really set them.
    std::array<bool, 3> enabled { true, true, true };
    std::optional<NowPlayingInfo> info;
    NowPlayingStatus status = NowPlayingStatus::playing;
    int publications = 0;

    void setHandler(RemoteCommand command, std::function<void()> handler) override
    {
        handlers[static_cast<std::size_t>(command)] = std::move(handler);
    }
    void setEnabled(RemoteCommand command, bool on) override { enabled[static_cast<std::size_t>(command)] = on; }
    void setNowPlaying(const std::optional<NowPlayingInfo>& shown, NowPlayingStatus shownStatus) override
    {
        info = shown;
        status = shownStatus;
        ++publications;
    }
    bool allEnabled(bool on) const { return enabled[0] == on && enabled[1] == on && enabled[2] == on; }
    void send(RemoteCommand command)
    {
        // Calling an empty std::function throws std::bad_function_call, so a command without a
        // handler is dropped here.
        if (const auto& handler = handlers[static_cast<std::size_t>(command)])
            handler();
    }
};

PlaybackState playing(const char* file)
{
    PlaybackState state;
    state.url = std::filesystem::path("/media") / file;
    state.duration = 10;
    state.position = 4;
    state.speed = 1.5;
    state.isPaused = false;
    return state;
}

// Each row pairs a playback state with the state shown to the user, because the published rate and
// status depend on both.
TEST(RemoteMediaCommandController, PublishesTitleRateAndStatusOfEveryState)
{
    using U = UserFacingPlaybackState;
    struct Case {
        const char* name;
        PlaybackState state;
        UserFacingPlaybackState userFacing;
        std::optional<std::string> title;
        double rate;
        NowPlayingStatus status;
    };
    PlaybackState none;
    // Stopped here does not mean unloaded: the title stays and the commands remain enabled, unlike
    // with no media.
    PlaybackState atEnd = playing("clip.mp4");
    atEnd.isAtEnd = true;
    atEnd.isPaused = true;
    PlaybackState paused = playing("clip.mp4");
    paused.isPaused = true;
    // A tracking rate that is set wins over the speed: -4 is published, not 1.5.
    PlaybackState trackingAtRate = playing("clip.mp4");
    trackingAtRate.trackingRate = -4;
    // With no tracking rate, the sign comes from the direction: speed 1.5 played backward gives
    // -1.5.
    PlaybackState trackingBackward = playing("clip.mp4");
    trackingBackward.direction = PlaybackDirection::backward;
    // The playback itself is paused, but the user-facing state is tracking, so the status must be
    // playing and the rate the speed, 1.5.
    PlaybackState trackingStill = paused;
    const Case cases[] = {
        { "no media", none, U::paused, std::nullopt, 0, NowPlayingStatus::stopped },
        { "a dot before the extension", playing("a.b.mkv"), U::playing, "a.b", 1.5, NowPlayingStatus::playing },
        { "paused at the end", atEnd, U::paused, "clip", 1.5, NowPlayingStatus::stopped },
        { "paused keeps the speed", paused, U::paused, "clip", 1.5, NowPlayingStatus::paused },
        { "the tracking rate", trackingAtRate, U::tracking, "clip", -4, NowPlayingStatus::playing },
        { "else the position rate", trackingBackward, U::tracking, "clip", -1.5, NowPlayingStatus::playing },
        { "never a rate of 0", trackingStill, U::tracking, "clip", 1.5, NowPlayingStatus::playing },
    };
    // A new center and controller for each row keep one case's published values from satisfying
    // the next.
    for (const Case& each : cases) {
        auto center = std::make_shared<RecordingCenter>();
        RemoteMediaCommandController controller(center);
        EXPECT_TRUE(center->allEnabled(false)) << each.name << ": offered only once media is loaded";
        controller.update(each.state, each.userFacing);
        EXPECT_EQ(center->status, each.status) << each.name;
        EXPECT_TRUE(center->allEnabled(each.title.has_value())) << each.name;
        // Must be an ASSERT: the lines below dereference both optionals, and a mismatch would
        // leave one of them empty.
        ASSERT_EQ(center->info.has_value(), each.title.has_value()) << each.name;
        if (!center->info)
            continue;
        EXPECT_EQ(center->info->title, *each.title) << each.name;
        EXPECT_EQ(center->info->rate, each.rate) << each.name;
        EXPECT_EQ(center->info->duration, 10) << each.name;
        EXPECT_EQ(center->info->position, 4) << each.name;
    }
}

TEST(RemoteMediaCommandController, EachMediaIsANewTrackAndNothingIsPublishedAfterShutdown)
{
    auto center = std::make_shared<RecordingCenter>();
    RemoteMediaCommandController controller(center);
    controller.update(playing("a.mp4"), UserFacingPlaybackState::playing);
    // A copy, since the next update overwrites info.
    const std::string first = center->info->trackId;
    controller.update(playing("a.mp4"), UserFacingPlaybackState::paused);
    EXPECT_EQ(center->info->trackId, first) << "the same media";
    controller.update(playing("b.mp4"), UserFacingPlaybackState::playing);
    EXPECT_NE(center->info->trackId, first);
    // Searching backward from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(center->info->trackId.rfind("/net/vantrelske/Orvan/track/", 0), 0u) << center->info->trackId;

    controller.shutdown();
    EXPECT_TRUE(center->allEnabled(false));
    EXPECT_FALSE(center->info);
    EXPECT_EQ(center->status, NowPlayingStatus::stopped);
    for (const auto& handler : center->handlers)
        EXPECT_FALSE(handler);
    // Counted after the first shutdown, which itself publishes the cleared display; neither a late
    // update nor a second shutdown may add to it.
    const int publications = center->publications;
    controller.update(playing("a.mp4"), UserFacingPlaybackState::playing);
    controller.shutdown();
    EXPECT_EQ(center->publications, publications);
    EXPECT_TRUE(center->allEnabled(false));
}

TEST(RemoteMediaCommandController, CommandsReachTheirHandlersWhileTheControllerLives)
{
    // The center and the list are declared outside the inner block so that both outlive the
    // controller, and a command can still be sent once it is gone.
    auto center = std::make_shared<RecordingCenter>();
    std::vector<std::string> ran;
    {
        RemoteMediaCommandController controller(center);
        // No handlers yet: nothing runs.
        center->send(RemoteCommand::play);
        controller.setHandlers([&] { ran.push_back("toggle"); }, [&] { ran.push_back("play"); },
            [&] { ran.push_back("pause"); });
        // Sent in a different order from the setHandlers arguments, so handlers wired to the wrong
        // command would change the recorded list.
        center->send(RemoteCommand::pause);
        center->send(RemoteCommand::togglePlayPause);
        center->send(RemoteCommand::play);
    }
    center->send(RemoteCommand::play);
    // The exact list also proves that the first play, before setHandlers, and the last, after
    // destruction, ran nothing.
    EXPECT_EQ(ran, (std::vector<std::string> { "pause", "toggle", "play" }));
}

} // namespace
} // namespace orvan
