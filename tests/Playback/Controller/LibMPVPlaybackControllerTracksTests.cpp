/*
 * Drives volume, mute, subtitle margin and track choices through the controller and compares its
 * published state with what reaches the engine. The sound tests put a recorder in front of the
 * real engine: the sequence of writes shows what was sent, and reading the property back in a
 * main-loop wait shows what took effect. The track tests load a file and wait for its track lists
 * to appear in the state. One test runs with no engine at all, where values must still be stored
 * and completions must still arrive.
 */
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Shared/DecimalText.hpp"

#include "ControllerFixtures.hpp"
#include "ForwardingMPVClientAPI.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// The real engine, with every asynchronous write the controller sends on the
// main handle written down on its way.
class AsyncWriteRecordingEngine final : public ForwardingMPVClientAPI {
public:
    // The request id is what the engine's reply event carries back, so a test can tell which write
    // a reply belongs to.
    struct Write {
        std::uint64_t requestID = 0;
        std::string name;
        std::string value;
    };

    int setPropertyStringAsync(mpv_handle* handle, std::uint64_t id, const std::string& name,
        const std::string& value) override
    {
        // Recorded before it is forwarded, so a write the engine turns down is listed too. The
        // vector has no lock and relies on being written and read on one thread.
        writes.push_back({ id, name, value });
        return real().setPropertyStringAsync(handle, id, name, value);
    }

    std::vector<std::string> values(const std::string& name) const
    {
        // Values keep the order in which they were sent, repeats included. Comparing the whole
        // list therefore also proves that nothing else was written in between.
        std::vector<std::string> found;
        for (const auto& write : writes) {
            if (write.name == name) {
                found.push_back(write.value);
            }
        }
        return found;
    }

    std::vector<Write> writes;
};

class ControllerSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {},
            { .api = &engine, .engineOptionOverrides = { { "ao", "null" } } });
        ASSERT_TRUE(controller->engineHandle());
    }
    void TearDown() override { controller->shutdown(); }

    std::optional<double> engineDouble(const char* name)
    {
        double value = 0;
        // Reads go to the shared client interface directly and leave no trace in the recorder. A
        // negative status means the property could not be read, which is reported as no value
        // instead of 0.
        if (LibMPVClientAPI::shared().getPropertyDouble(controller->engineHandle(), name, &value) < 0) {
            return std::nullopt;
        }
        return value;
    }
    std::optional<std::string> engineText(const char* name)
    {
        return LibMPVClientAPI::shared().getPropertyString(controller->engineHandle(), name);
    }
    // The engine keeps its volume in single precision.
    bool engineVolumeIs(double expected)
    {
        // A property that cannot be read counts as a mismatch, so a wait simply goes on. Near 100,
        // neighbouring single-precision values lie about 0.000008 apart, well inside the tolerance
        // of 0.0001.
        const auto volume = engineDouble("volume");
        return volume && std::abs(*volume - expected) < 1e-4;
    }
    // Follows the same path as a real write: the displayed volume is put on the engine's scale,
    // then printed in its shortest form. The comparison is between texts, so the formatting has to
    // match as well.
    static std::string engineVolumeText(double displayed) { return DecimalText::shortest(VolumeScale::mpvVolume(displayed)); }

    // Declared ahead of the controller, which holds its address, so that it is destroyed after it.
    AsyncWriteRecordingEngine engine;
    MPVRenderView view;
    std::shared_ptr<LibMPVPlaybackController> controller;
};

TEST_F(ControllerSound, AVolumeIsKeptAsTheUserSeesItAndReachesTheEngineOnItsScale)
{
    struct Case {
        double requested;
        double displayed;
        double engine;
    };
    // Requests outside the range are clamped, -5 to 0 and 150 to 100, and a NaN becomes 0. The row
    // for 50 shows that state and engine hold different quantities: the state keeps the displayed
    // 50, the engine gets its scaled counterpart.
    const Case cases[] = {
        { -5, 0, 0 },
        { 150, 100, 100 },
        { 50, 50, VolumeScale::mpvVolume(50) },
        { std::numeric_limits<double>::quiet_NaN(), 0, 0 },
        { 100, 100, 100 },
    };
    // The rows for 150 and 100 each follow one that leaves the engine at 0, so their waits cannot
    // be met by a value from the row before.
    for (const auto& entry : cases) {
        controller->setVolume(entry.requested);
        EXPECT_EQ(controller->state().volume, entry.displayed) << entry.requested;
        EXPECT_TRUE(runMainUntil([&] { return engineVolumeIs(entry.engine); }, 30))
            << entry.requested << " reached the engine as " << engineDouble("volume").value_or(-1);
        EXPECT_EQ(engine.values("volume").back(), DecimalText::shortest(entry.engine));
    }
}

TEST_F(ControllerSound, ValuesWhileAVolumeIsInFlightWaitForItsReplyAndOnlyTheNewestGoesOut)
{
    controller->setVolume(10);
    ASSERT_EQ(engine.values("volume"), std::vector { engineVolumeText(10) });
    // The id of the one outstanding write. Adding 1000 to it gives a reply that matches no request
    // sent so far, and it must not release the waiting values.
    const auto inFlight = engine.writes.back().requestID;
    // A reply to some other request does not end the one in flight.
    controller->mediaLoadSequence().consumeEvents(
        { MPVEventSnapshot { MPVEventSnapshot::SetPropertyReply { .requestID = inFlight + 1000 } } });
    controller->setVolume(20);
    controller->setVolume(30);
    controller->setVolume(40);
    // 20 and 30 are overwritten while they wait, and 40 is held back until the reply to 10
    // arrives. The state does not wait and shows 40 at once.
    EXPECT_EQ(engine.values("volume"), std::vector { engineVolumeText(10) });
    EXPECT_EQ(controller->state().volume, 40);

    // Running the main loop lets the real reply to the first write through, and that releases the
    // newest waiting value.
    ASSERT_TRUE(runMainUntil([&] { return engineVolumeIs(VolumeScale::mpvVolume(40)); }, 30));
    EXPECT_EQ(engine.values("volume"), (std::vector { engineVolumeText(10), engineVolumeText(40) }));
    // Polls meanwhile never took the engine's own value back.
    EXPECT_EQ(controller->state().volume, 40);
}

TEST_F(ControllerSound, WhileThePreviewOwnsTheSoundTheEngineStaysMutedAndTheStateKeepsTheUsersChoice)
{
    std::vector<bool> published;
    controller->setOnStateChange([&](const PlaybackState& state) { published.push_back(state.isMuted); });
    controller->setMuted(true);
    EXPECT_TRUE(controller->state().isMuted);
    ASSERT_TRUE(runMainUntil([&] { return engineText("mute") == "yes"; }, 30));

    controller->core().setPrimaryAudioSuppressed(true);
    controller->setMuted(false);
    EXPECT_FALSE(controller->state().isMuted);
    // Neither entry is "no": although the user has unmuted, the engine is still told to stay muted
    // while the sound is suppressed.
    EXPECT_EQ(engine.values("mute"), (std::vector<std::string> { "yes", "yes" }));
    // One notification for each choice of the user. Suppressing the sound in between published
    // nothing, since the user's own setting had not changed.
    EXPECT_EQ(published, (std::vector { true, false }));
}

TEST_F(ControllerSound, ASubtitleMarginIsAWholeNumberOfPixelsAndItsPreparationAlwaysCompletesOnce)
{
    // This engine has no offset property: the offset lifts the line by a
    // whole percentage of the picture's height (100 at the bottom).
    const bool emulated = !controller->dialect().hasProperty("sub-margin-y-offset");
    const char* property = emulated ? "sub-pos" : "sub-margin-y-offset";
    // For example, an offset of 4 gives 100 - 0.56, rounded to 99. A huge offset would fall far
    // below zero and is held at 0, the top of the scale.
    const auto margin = [&](std::int64_t offset) -> std::int64_t {
        return emulated ? std::max<std::int64_t>(std::llround(100 - offset / 7.2), 0) : offset;
    };

    // Halves round upwards: 3.5 has to arrive as 4.
    controller->setSubtitleMarginOffset(3.5);
    EXPECT_TRUE(runMainUntil([&] { return engineText(property) == std::to_string(margin(4)); }, 30))
        << engineText(property).value_or("none");

    struct Case {
        double offset;
        std::int64_t applied;
    };
    // The order of the rows matters. -2 is raised to 0, 3e9 is cut to the largest signed 32-bit
    // integer, and 7.5 becomes 8. The last two rows are not finite, so they must leave that 8 in
    // place, yet still complete.
    const Case cases[] = {
        { -2, 0 },
        { 3e9, 2147483647 },
        { 7.5, 8 },
        { std::numeric_limits<double>::quiet_NaN(), 8 }, // nothing written
        { std::numeric_limits<double>::infinity(), 8 },
    };
    for (const auto& entry : cases) {
        int completions = 0;
        controller->prepareSubtitleMarginOffset(entry.offset, [&] { ++completions; });
        EXPECT_EQ(completions, 0) << "never inside the call";
        ASSERT_TRUE(runMainUntil([&] { return completions > 0; }, 30)) << entry.offset;
        EXPECT_EQ(engineText(property), std::to_string(margin(entry.applied))) << entry.offset;
        // The condition is never true, so the loop runs for the full 0.05 seconds. That gives a
        // wrongly repeated completion time to show up before the count is checked.
        runMainUntil([] { return false; }, 0.05);
        EXPECT_EQ(completions, 1) << entry.offset;
    }
}

TEST_F(ControllerWithoutEngine, WithoutAnEngineSoundIsStoredAndEveryCompletionStillComes)
{
    controller->setVolume(30);
    controller->setMuted(true);
    EXPECT_EQ(controller->state().volume, 30);
    EXPECT_TRUE(controller->state().isMuted);

    int completions = 0;
    controller->prepareSubtitleMarginOffset(12, [&] { ++completions; });
    controller->prepareSubtitleMarginOffset(std::numeric_limits<double>::quiet_NaN(), [&] { ++completions; });
    // Even with nothing to write, a completion is not run inside the call that asked for it;
    // callers can rely on the same order with or without an engine.
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(runMainUntil([&] { return completions == 2; }, 10));

    // A scrub that acquires another video track learns that the track could
    // not be selected, and goes on without it.
    controller->beginScrubPositionSession();
    controller->replaceScrubPositionTarget(2, false, std::nullopt, ApproximateSeekPolicy::videoTrack(2));
    // Preparation begins although no engine can select the track. It has to end by itself in the
    // main loop, or the scrub would go on waiting for a track that never comes.
    ASSERT_TRUE(controller->isPreparingVideoTrack());
    EXPECT_TRUE(runMainUntil([&] { return !controller->isPreparingVideoTrack(); }, 10));
    // Everything above went by without a single call to the engine's interface after the failed
    // creation.
    EXPECT_EQ(api.transcript(), std::vector<std::string> { "create" });
}

// Tracks of a loaded file on the real engine.
class ControllerTracks : public ControllerOnShownView {
protected:
    void loadTracks()
    {
        controller->activateVideoRenderer([] {});
        controller->load(TestMedia::tracks(), std::nullopt, 1, true, false);
        // The file has two audio tracks and one subtitle track. Both lists are awaited together,
        // because the tests index into them straight afterwards.
        ASSERT_TRUE(runMainUntil(
            [&] { return controller->state().audioTracks.size() == 2 && controller->state().subtitleTracks.size() == 1; },
            30))
            << "tracks never read";
    }
    bool subtitleTracksBecome(std::size_t count)
    {
        return runMainUntil(
            [&] {
                // The list is requested again on each pass, so the count does not depend on some
                // other refresh noticing the added or removed track.
                controller->refreshTrackList();
                return controller->state().subtitleTracks.size() == count;
            },
            30);
    }
};

TEST_F(ControllerTracks, AudioAndSubtitleChoicesReachTheStateThroughThePoll)
{
    loadTracks();
    // A copy, because the state's own list may be replaced while the main loop runs in the waits
    // below.
    const auto tracks = controller->state().audioTracks;
    EXPECT_EQ(tracks[0].title(), "Low");
    EXPECT_EQ(tracks[1].title(), "High");
    EXPECT_EQ(controller->state().selectedAudioTrackID, tracks[0].id());

    const auto high = tracks[1].id();
    controller->selectAudioTrack(high);
    // The choice is not assumed to hold when the call returns; the test waits until the state
    // reports the chosen id.
    EXPECT_TRUE(runMainUntil([&] { return controller->state().selectedAudioTrackID == high; }, 30));

    const auto subtitle = controller->state().subtitleTracks[0].id();
    controller->selectSubtitleTrack(subtitle);
    controller->setSubtitlesVisible(true);
    EXPECT_TRUE(runMainUntil(
        [&] {
            return controller->state().selectedSubtitleTrackID == subtitle && controller->state().areSubtitlesVisible;
        },
        30));
    controller->setSubtitlesVisible(false);
    EXPECT_TRUE(runMainUntil([&] { return !controller->state().areSubtitlesVisible; }, 30));
}

TEST_F(ControllerTracks, AnAttachedSubtitleFileIsListedUntilItIsDetached)
{
    loadTracks();
    controller->addSubtitle(TestMedia::externalSubtitles());
    ASSERT_TRUE(subtitleTracksBecome(2));
    // The attached file is listed after the track the video brought along, hence index 1. The copy
    // keeps its id usable for the removal.
    const auto attached = controller->state().subtitleTracks[1];
    ASSERT_TRUE(attached.externalFilename());
    EXPECT_EQ(std::filesystem::path(*attached.externalFilename()), TestMedia::externalSubtitles());

    controller->removeSubtitle(attached.id());
    ASSERT_TRUE(subtitleTracksBecome(1));
    // The remaining track has no file name of its own, which proves that the attached one was
    // removed and not the one inside the video.
    EXPECT_FALSE(controller->state().subtitleTracks[0].externalFilename());
}

} // namespace
} // namespace orvan
