/*
 * Checks a playback controller and the parts around it at different distances from the engine. The
 * render update bridge is called directly, with the test turning the event loop itself. Controller
 * tests either start a real libmpv engine and read its properties back, or make engine creation
 * fail and set the playback's transport and pause state by hand. In those playhead tests the state
 * is prepared first and the presentation the controller derives from it is compared afterwards.
 * The last test records the options of two engines at once and compares both lists after a
 * main-loop wait has seen both engines configured.
 */
#include "Platform/Log.hpp"
#include "Playback/Controller/Engine/MPVRenderUpdateBridge.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/Client/MPVEngineOptions.hpp"
#include "Playback/Engine/Decoder/MPVHardwareDecoding.hpp"
#include "Playback/Movement/ForwardPauseProtection.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "ControllerFixtures.hpp"
#include "DecoderTestSupport.hpp"
#include "FakeMPVClientAPI.hpp"
#include "ForwardingMPVClientAPI.hpp"
#include "TestMedia.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

TEST(MPVRenderUpdateBridge, CallbacksDemandRenderingAtOnceAndReachTheMainLoopOncePerTurn)
{
    // Rendering demand is raised inside the callback itself, so ten calls give ten demands. The
    // update handler waits for the event loop and then runs once with the newest serial: 10, the
    // number of callbacks so far, with the nine before it merged into that one delivery.
    auto bridge = MPVRenderUpdateBridge::create();
    int demands = 0;
    std::vector<std::uint64_t> delivered;
    bridge->setOnRenderDemand([&] { ++demands; });
    bridge->setOnUpdate([&](std::uint64_t serial) { delivered.push_back(serial); });
    for (int callback = 0; callback < 10; ++callback) {
        MPVRenderUpdateBridge::mpvRenderUpdate(bridge.get());
    }
    EXPECT_EQ(demands, 10);
    EXPECT_TRUE(delivered.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, std::vector<std::uint64_t> { 10 });

    // A bridge gone before its delivery runs leaves nothing to call.
    MPVRenderUpdateBridge::mpvRenderUpdate(bridge.get());
    // The eleventh callback was made before this reset, so its delivery would be due on the next
    // turn of the loop. It must be dropped with the bridge, which leaves the delivered list at its
    // one entry.
    bridge.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), 1u);
    // A null context must be ignored. There is no expectation to check: returning from the call is
    // the test.
    MPVRenderUpdateBridge::mpvRenderUpdate(nullptr);
}

TEST(LibMPVPlaybackController, StartsTheEngineWithItsOptionsAndShutsDownTwice)
{
    std::vector<std::string> logged;
    Log::setSinkForTesting([&](std::string_view line) { logged.emplace_back(line); });
    MPVRenderView view;
    ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
    auto& api = LibMPVClientAPI::shared();
    // The first override keeps the engine off a real sound device. The second names an option the
    // engine does not know, so that its refusal can be observed.
    auto controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {},
        { .engineOptionOverrides = { { "ao", "null" }, { "no-such-option", "1" } } });
    // From here on log lines no longer reach the vector, so the count checked below covers the
    // creation of the view and the controller, not the later calls.
    Log::setSinkForTesting({});
    ASSERT_TRUE(controller->engineHandle());
    EXPECT_TRUE(controller->renderContext());

    // Values are read back from the running engine as text and so must be written here in the
    // engine's own formatting, such as 0.360000 with six decimals. The last row is the override
    // given above, not a default.
    const std::pair<const char*, const char*> options[] = {
        { "vo", "libmpv" },
        { "icc-profile-auto", "no" },
        { "tone-mapping", "reinhard" },
        { "tone-mapping-param", "0.360000" },
        { "keep-open", "yes" },
        { "idle", "yes" },
        { "audio-channels", "stereo" },
        { "audio-stream-silence", "yes" },
        { "hr-seek", "yes" },
        { "hr-seek-framedrop", "yes" },
        { "sub-visibility", "no" },
        { "video-sync", "display-resample" },
        { "audio-fallback-to-null", "yes" },
        { "access-references", "no" },
        { "load-scripts", "no" },
        { "osc", "no" },
        { "load-stats-overlay", "no" },
        { "load-osd-console", "no" },
        { "load-auto-profiles", "no" },
        { "ytdl", "no" },
        { "ao", "null" },
    };
    for (const auto& [name, value] : options) {
        EXPECT_EQ(api.getPropertyString(controller->engineHandle(), name), value) << name;
    }
    // The thread limit is expected only on a machine with at least that many processors: with a
    // limit of N, the test runs from N processors up, since N + 1 > N. An unknown processor count
    // is reported as 0, which skips the check for a limit of 1 or more.
    if (std::thread::hardware_concurrency() + 1 > MPVHardwareDecoding::softwareDecoderThreads) {
        EXPECT_EQ(api.getPropertyString(controller->engineHandle(), "vd-lavc-threads"),
            std::to_string(MPVHardwareDecoding::softwareDecoderThreads));
    }
    // The refused option is reported, and start-up went on without it.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("Orvan: engine option no-such-option=1 rejected: ")) << logged[0];

    // Ids count up from 1, which also shows that start-up itself has taken none from this
    // sequence.
    EXPECT_EQ(controller->engine().takeAsyncRequestID(), 1u);
    EXPECT_EQ(controller->engine().takeAsyncRequestID(), 2u);
    EXPECT_EQ(controller->engine().takeAsyncRequestID(), 3u);

    controller->shutdown();
    EXPECT_FALSE(controller->engineHandle());
    EXPECT_FALSE(controller->renderContext());
    // The second call finds neither an engine nor a render context and must leave it that way.
    controller->shutdown();
    EXPECT_FALSE(controller->engineHandle());
}

TEST(LibMPVPlaybackController, WithoutAnEngineShutdownTouchesNoEngine)
{
    FakeMPVClientAPI api;
    // This has to be set before the controller is created, because the engine is created inside
    // that call. The controller still exists afterwards, with a null engine handle.
    api.setCreationFails(true);
    MPVRenderView view;
    auto controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api });
    EXPECT_FALSE(controller->engineHandle());
    controller->shutdown();
    controller.reset();
    // Both the explicit shutdown and the destruction have run by now. The failed creation as the
    // single entry proves that neither passed the missing handle to the engine's interface.
    EXPECT_EQ(api.transcript(), std::vector<std::string> { "create" });
}

// The playhead the controls draw, in the states the transport and the stable
// pause can be in. No engine: only the playback's own state matters.
class ControllerPlayhead : public ControllerWithoutEngine {
protected:
    StablePlaybackAnchor establishAnchor(double position)
    {
        // Settling takes two steps: beginning yields a pending settlement, and establishing needs
        // that same value to complete it. The settled anchor can therefore be dereferenced right
        // after.
        const auto pending = stablePause().beginAnchorSettlement(media(), StablePlaybackAnchorSettlementReason::mediaLoad,
            position);
        stablePause().establishAnchor(pending, position, 4, std::nullopt, std::nullopt);
        return *stablePause().settledAnchor();
    }
    // A drawn sample of engine-driven play under the transport's current token.
    PresentedPlayheadSample runSample(double position)
    {
        // The token carries the transport's generation at the moment of the call. A test that
        // needs a sample of the run being paused must take it before it requests the pause.
        return { PlaybackPlayheadSource::primaryClock({ media(), transport().transportGeneration() }, 2), position };
    }
};

TEST_F(ControllerPlayhead, APausedAnchorShowsItselfFloorOnlyByAProtectionStillKept)
{
    const auto anchor = establishAnchor(3);
    auto presentation = controller->currentPlayheadPresentation();
    EXPECT_EQ(presentation.source, PlaybackPlayheadSource::paused(anchor));
    EXPECT_FALSE(presentation.clock);
    EXPECT_FALSE(presentation.minimumPosition);
    EXPECT_EQ(controller->authoritativePosition(), 3);

    // A protection kept after its pause settled still floors the playhead.
    stablePause().setForwardProtection(ForwardPauseProtection({ { media(), TransportGeneration(7) }, 1 },
        PresentedPlayheadSample { PlaybackPlayheadSource::primaryClock({ media(), TransportGeneration(6) }, 1), 3.4 }));
    // The sample in the protection was drawn at 3.4, ahead of the anchor at 3. Showing the anchor
    // as it is would move the playhead back, so 3.4 becomes the minimum.
    presentation = controller->currentPlayheadPresentation();
    EXPECT_EQ(presentation.minimumPosition, 3.4);
}

TEST_F(ControllerPlayhead, AProtectedPauseOutOfEngineDrivenPlaySettlesWhereThePlayheadWasDrawn)
{
    settleOn(PlaybackTransportMode::primaryClock(2));
    // Two positions compete here: the playhead was last drawn at 6.4, while the pause is requested
    // at 6.2. The drawn one must win, or the playhead would jump back by 0.2 when the pause
    // begins.
    const auto run = runSample(6.4);
    transport().request(PlaybackTransportMode::paused(), { .position = 6.2 }, false);
    const auto pauseToken = transport().state().handoff()->token();
    const auto pending
        = stablePause().beginAnchorSettlement(media(), StablePlaybackAnchorSettlementReason::ordinaryPause, 6.2);
    // The pending settlement and the protection have to carry the token of the same handoff, which
    // exists only after the request above.
    stablePause().setPendingTransportToken(pauseToken);
    stablePause().setForwardProtection(ForwardPauseProtection({ pauseToken, pending.generation }, run));

    ASSERT_TRUE(controller->internalPlaybackState().as<PlaybackTransition>());
    const auto presentation = controller->currentPlayheadPresentation();
    EXPECT_EQ(presentation.source, PlaybackPlayheadSource::settlingPause(pauseToken, 2, pending.generation));
    ASSERT_TRUE(presentation.clock);
    EXPECT_EQ(presentation.clock->phase, EngineDrivenPresentationClock::Phase::paused);
    EXPECT_EQ(presentation.clock->position, 6.4);
    EXPECT_EQ(presentation.minimumPosition, 6.4);

    // The drawn settling playhead moves the protection on.
    controller->playheadPresented({ presentation.source, 6.5 });
    // A sample under the presentation's own source raises the minimum from 6.4 to the newly drawn
    // 6.5, so the playhead cannot fall back behind it.
    EXPECT_EQ(controller->currentPlayheadPresentation().minimumPosition, 6.5);
}

TEST_F(ControllerPlayhead, AHandoffOutOfTheLogicalClockShowsTheProjectedPosition)
{
    // No anchor or protection is set up, so the request's 7.5 is the position to show. It travels
    // in the source itself, which is why no clock accompanies it.
    settleOn(PlaybackTransportMode::logicalClock(-4));
    transport().request(PlaybackTransportMode::paused(), { .position = 7.5 }, false);
    const auto presentation = controller->currentPlayheadPresentation();
    EXPECT_EQ(presentation.source, PlaybackPlayheadSource::logical(7.5));
    EXPECT_FALSE(presentation.clock);
}

} // namespace
} // namespace orvan

namespace orvan {
namespace {

using namespace orvan::test;

// The real engine, noting every option it is given and for which engine.
class OptionRecordingEngine final : public ForwardingMPVClientAPI {
public:
    int setOptionString(mpv_handle* handle, const std::string& name, const std::string& value) override
    {
        {
            // The lock covers the note and is released before the real call. Noting comes first,
            // so an option the engine refuses is listed as well.
            std::lock_guard guard(lock_);
            options_[handle].push_back(name + "=" + value);
        }
        return ForwardingMPVClientAPI::setOptionString(handle, name, value);
    }

    std::map<mpv_handle*, std::vector<std::string>> options() const
    {
        // Returns a copy made under the lock, so callers can go through it while further options
        // are being recorded.
        std::lock_guard guard(lock_);
        return options_;
    }

private:
    mutable std::mutex lock_;
    std::map<mpv_handle*, std::vector<std::string>> options_;
};

// The player's engine and the audio previews' engine name the same sound
// outputs, so neither probes outputs of its own choosing, and both take the
// same overrides, each in place of the option of its name.
TEST(LibMPVPlaybackController, BothEnginesTryTheSameSoundOutputsWithTheSameOverrides)
{
    // Declared before the controller, which is given its address: locals are destroyed in reverse
    // order, so the recorder outlives its user.
    OptionRecordingEngine engine;
    MPVRenderView view;
    ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
    auto controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {},
        { .api = &engine, .engineOptionOverrides = { { "cache", "no" } } });
    ASSERT_TRUE(controller->renderContext());
    ASSERT_TRUE(showExposed(view));
    // A loaded video with sound gives the previews their engine.
    controller->activateVideoRenderer();
    controller->load(TestMedia::counterSmall(), std::nullopt, 1, true, false);
    // The override is the last option the preview engine is given.
    const auto bothStarted = [&] {
        // Two handles mean that both engines have been given options. Waiting for the override in
        // each list as well keeps the counts below from running on a half-filled one.
        const auto options = engine.options();
        return options.size() == 2 && std::ranges::all_of(options, [](const auto& entry) {
            return std::ranges::find(entry.second, "cache=no") != entry.second.end();
        });
    };
    ASSERT_TRUE(runMainUntil(bothStarted, 30)) << "no preview engine";
    for (const auto& [handle, options] : engine.options()) {
        SCOPED_TRACE(handle == controller->engineHandle() ? "player" : "preview");
        // The equals sign in a prefix keeps options with longer names out of the count. A name
        // counted once together with its full value counted once proves replacement: an override
        // merely appended after a default would make the count for "cache=" 2.
        const auto count = [&](const std::string& prefix) {
            return std::ranges::count_if(options, [&](const std::string& option) { return option.starts_with(prefix); });
        };
        EXPECT_EQ(count("ao="), 1);
        EXPECT_EQ(count("ao=pipewire,pulse,alsa,null"), 1);
        EXPECT_EQ(count("cache="), 1);
        EXPECT_EQ(count("cache=no"), 1);
    }
    controller->shutdown();
}

} // namespace
} // namespace orvan
