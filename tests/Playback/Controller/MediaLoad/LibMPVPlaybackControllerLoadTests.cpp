/*
 * Checks how a load passes through the controller: which arguments reach the engine, which state
 * is published, and how a failure empties that state and reports through the load-failure
 * callback. Some tests run on a fake or scripted engine and compare the recorded calls; others run
 * the real engine, in places behind a forwarding client that answers "loadfile" itself. The engine
 * works asynchronously, so real-engine tests wait with runMainUntil and scripted ones drain the
 * domain before they look. The failure callback is set before the load, because without a renderer
 * the failure is reported before load returns.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"
#include "Policy/AppPolicy.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "ControllerFixtures.hpp"
#include "DecoderTestSupport.hpp"
#include "FakeMPVClientAPI.hpp"
#include "ForwardingMPVClientAPI.hpp"
#include "ManualScheduler.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <mpv/client.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// The start travels as a fourth argument, after a "-1" that is there even when no start follows.
// No start and a start of 0.0 give the same three arguments, so a load from the beginning carries
// no option at all.
TEST(LoadFileArguments, StartOnlyPastTheBeginningInShortestDecimalText)
{
    struct Case {
        std::optional<double> start;
        std::vector<std::string> expected;
    };
    // The number texts differ in form: 12.0 keeps its decimal, 83.417 comes out without the extra
    // digits of its binary value, and 0.00001 turns to exponent form yet still counts as past the
    // beginning.
    const Case cases[] = {
        { std::nullopt, { "/m/a.mp4", "replace", "-1" } },
        { 0.0, { "/m/a.mp4", "replace", "-1" } },
        { 12.0, { "/m/a.mp4", "replace", "-1", "start=12.0" } },
        { 83.417, { "/m/a.mp4", "replace", "-1", "start=83.417" } },
        { 0.00001, { "/m/a.mp4", "replace", "-1", "start=1e-05" } },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(MPVMediaLoadSequence::loadFileArguments("/m/a.mp4", entry.start), entry.expected);
    }
}

// Creating the engine client fails here, so there is nothing to load into. The load must report
// that by itself, since no engine event could.
TEST(LibMPVPlaybackControllerLoad, WithoutARendererALoadFailsAtOnceAndSendsNothing)
{
    FakeMPVClientAPI api;
    // Has to come before the controller is built, so that its attempt to create a client meets the
    // failure.
    api.setCreationFails(true);
    MPVRenderView view;
    auto controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api });
    std::vector<std::string> failures;
    controller->setOnLoadFailure([&](const std::filesystem::path&, const std::string& message) {
        failures.push_back(message);
    });
    controller->load(TestMedia::counter720p(), 3, 1, true, false);
    // Read straight after load, with no event loop run in between: the report is made inside the
    // call.
    EXPECT_EQ(failures, std::vector<std::string> { "The video renderer could not be initialized." });
    EXPECT_FALSE(controller->state().url);
    // One creation attempt over the whole test: it is not repeated, and no command follows it.
    EXPECT_EQ(api.transcript(), std::vector<std::string> { "create" });
}

// The real engine, which refuses every "loadfile" outright.
class EngineRefusingLoads final : public ForwardingMPVClientAPI {
public:
    // Answers "loadfile" without passing it on, so the engine never hears of the file and raises
    // no event for it. Other commands reach the engine unchanged.
    int commandReturning(mpv_handle* handle, const std::vector<std::string>& arguments, mpv_node* reply) override
    {
        // Calling front() on an empty vector is undefined, so emptiness is tested first.
        if (!arguments.empty() && arguments.front() == "loadfile") {
            return MPV_ERROR_INVALID_PARAMETER;
        }
        return ForwardingMPVClientAPI::commandReturning(handle, arguments, reply);
    }
};

// The refusal shows only in the command's return code. The controller has to turn that code into
// text and end the load from there.
TEST(LibMPVPlaybackControllerLoad, ALoadTheEngineRefusesFailsThroughTheOneExitWithTheEnginesText)
{
    // Locals are destroyed in reverse order, so the engine client outlives the controller that is
    // given its address.
    EngineRefusingLoads engine;
    MPVRenderView view;
    ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
    // The "null" audio output lets the engine run without a sound device.
    auto controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {},
        { .api = &engine, .engineOptionOverrides = { { "ao", "null" } } });
    // Without a render context the load would fail for want of a renderer, and the engine's
    // refusal would never be reached.
    ASSERT_TRUE(controller->renderContext());
    std::vector<std::pair<std::filesystem::path, std::string>> failures;
    controller->setOnLoadFailure([&](const std::filesystem::path& url, const std::string& message) {
        failures.emplace_back(url, message);
    });
    controller->load(TestMedia::tone(), 1, 1, true, false);
    // No event of the engine would ever end this load.
    ASSERT_TRUE(runMainUntil([&] { return !failures.empty(); }, 30)) << "the refusal was taken for success";
    // Comparing the whole list also proves that the failure was reported once, not once per layer.
    EXPECT_EQ(failures,
        (std::vector { std::pair { TestMedia::tone(), std::string(mpv_error_string(MPV_ERROR_INVALID_PARAMETER)) } }));
    EXPECT_FALSE(controller->state().url);
    EXPECT_FALSE(controller->mediaLoad().pendingURL());
    // Shut down while the view and the engine client still exist.
    controller->shutdown();
}

// The real engine, which takes every "loadfile" and never starts the file:
// as a file on a stalled mount would leave it.
class EngineIgnoringLoads final : public ForwardingMPVClientAPI {
public:
    // Reports success, as 0 is in mpv, but keeps the command to itself, so no event about the file
    // will ever follow.
    int commandReturning(mpv_handle* handle, const std::vector<std::string>& arguments, mpv_node* reply) override
    {
        if (!arguments.empty() && arguments.front() == "loadfile") {
            loadsAsked = true;
            return 0;
        }
        return ForwardingMPVClientAPI::commandReturning(handle, arguments, reply);
    }
    // Counts the stop and still forwards it, so the real engine carries it out.
    int command(mpv_handle* handle, const std::vector<std::string>& arguments) override
    {
        if (!arguments.empty() && arguments.front() == "stop") {
            stopsAsked = stopsAsked + 1;
        }
        return ForwardingMPVClientAPI::command(handle, arguments);
    }

    // Atomic because the engine may be called from another thread than the one on which the test
    // reads these.
    std::atomic<bool> loadsAsked = false;
    std::atomic<int> stopsAsked = 0;
};

// A load the engine never answers fails once the load limit has passed, on
// the injected clock, with its reason; the engine lets go of the file.
TEST(LibMPVPlaybackControllerLoad, ALoadTheEngineDoesNotAnswerFailsOnceItsLimitHasPassed)
{
    EngineIgnoringLoads engine;
    // Time moves only through advance(), so the limit is reached without waiting for it.
    ManualScheduler scheduler;
    MPVRenderView view;
    ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
    auto controller = LibMPVPlaybackController::create(view, nullptr, nullptr, {},
        { .api = &engine, .engineOptionOverrides = { { "ao", "null" } }, .scheduler = &scheduler });
    ASSERT_TRUE(controller->renderContext());
    std::vector<std::pair<std::filesystem::path, std::string>> failures;
    controller->setOnLoadFailure([&](const std::filesystem::path& url, const std::string& message) {
        failures.emplace_back(url, message);
    });
    TraceCapture trace;
    controller->load(TestMedia::tone(), std::nullopt, 1, true, false);
    // Waits until the engine was asked, so that what follows tests its silence and not a load
    // still on its way.
    ASSERT_TRUE(runMainUntil([&] { return engine.loadsAsked.load(); }, 30));
    // Stops one millisecond short of the limit, and the next step goes one millisecond past it.
    // With the 10 seconds of the message, that is 9.999 and then 10.001.
    scheduler.advance(AppPolicy::Playback::mediaLoadLimit() - 0.001);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(controller->state().url);
    scheduler.advance(0.002);
    EXPECT_EQ(failures,
        (std::vector { std::pair { TestMedia::tone(), std::string("The file did not open within 10 seconds.") } }));
    EXPECT_FALSE(controller->state().url);
    EXPECT_FALSE(controller->mediaLoad().pendingURL());
    // The stop reaches the engine after the failure is reported, so it is waited for.
    EXPECT_TRUE(runMainUntil([&] { return engine.stopsAsked.load() == 1; }, 30));
    EXPECT_EQ(trace.stop({ "media.loadFailed" }).size(), 1u);
    controller->shutdown();
}

// A reading asked for before the media went away would hold its gate, and
// so keep the next media's first reading out, until the engine answered.
TEST(LibMPVPlaybackControllerLoad, UnloadCancelsTheReadingsInFlight)
{
    ControllerOnScriptedEngine bench;
    auto& controller = *bench.controller;
    // Puts the controller in the state of a loaded file without a load, so no engine event is
    // needed.
    controller.mediaLoadSequence().adoptLoadedFile(TestMedia::counter720p(), 3, MediaKind::video);
    controller.observationPublisher().requestPlaybackObservation(false);
    // Without this the last check would also pass if no reading had been asked for.
    ASSERT_TRUE(controller.observationPublisher().playbackObservations().periodicGate().pending());
    controller.unload();
    EXPECT_FALSE(controller.observationPublisher().playbackObservations().periodicGate().pending());
}

// Loads of the audio clip: without the renderer running, a video load would
// hold the engine up at its first frame.
class ControllerLoad : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests may rely on a working
    // renderer.
    void SetUp() override
    {
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        ASSERT_TRUE(controller->renderContext());
        controller->setOnLoadFailure([this](const std::filesystem::path& url, const std::string& message) {
            failures.emplace_back(url, message);
        });
    }

    // Asks the real engine directly, past the controller's own state. The result is empty when the
    // engine has no value, as for "path" once no file is held.
    std::optional<std::string> engineProperty(const char* name)
    {
        return LibMPVClientAPI::shared().getPropertyString(controller->engineHandle(), name);
    }

    // Members are initialized in the order they are declared, and the controller's initializer
    // uses the view, so the view must stay first.
    MPVRenderView view;
    std::shared_ptr<LibMPVPlaybackController> controller = LibMPVPlaybackController::create(view, nullptr, nullptr,
        {}, { .engineOptionOverrides = { { "ao", "null" } } });
    std::vector<std::pair<std::filesystem::path, std::string>> failures;
};

// The first checks run before the engine has opened anything: the state takes on what was asked
// for at once. The later ones read the engine to see that it followed.
TEST_F(ControllerLoad, APausedLoadOpensANewMediaSessionAndLoadsTheFilePausedAtItsPosition)
{
    const auto before = controller->mediaSession().id();
    // The arguments after the file are start, speed, paused, and whether playback stood at its
    // end.
    controller->load(TestMedia::tone(), 1.5, 1.5, true, true);
    EXPECT_NE(controller->mediaSession().id(), before);
    EXPECT_EQ(controller->state().url, TestMedia::tone());
    EXPECT_EQ(controller->state().position, 1.5);
    EXPECT_TRUE(controller->state().isAtEnd); // paused at its end, it stays there
    EXPECT_EQ(controller->preferredSpeed(), 1.5);
    // A paused load owes a settled position, so an anchor is pending from the moment of the call.
    ASSERT_TRUE(controller->stablePauseTransition().pendingAnchor());
    EXPECT_EQ(controller->stablePauseTransition().pendingAnchor()->reason, StablePlaybackAnchorSettlementReason::mediaLoad);

    ASSERT_TRUE(runMainUntil([&] { return controller->mediaLoad().fileIsLoaded(); }, 30)) << "never loaded";
    EXPECT_EQ(controller->state().mediaKind, MediaKind::audio);
    EXPECT_EQ(engineProperty("pause"), "yes");
    // The engine prints the number with six decimals, hence this text for 1.5.
    EXPECT_EQ(engineProperty("speed"), "1.500000");
    // The engine started from the position, not from the beginning (its
    // audio seek lands on a packet near it).
    double position = 0;
    // The position cannot be read until the engine has one. Until then the call returns a negative
    // error and the wait goes on.
    ASSERT_TRUE(runMainUntil(
        [&] {
            return LibMPVClientAPI::shared().getPropertyDouble(controller->engineHandle(), "time-pos", &position) >= 0;
        },
        30));
    // A loose bound: 1.5 was asked for, and anything above 1 is enough to rule out a start at 0.
    EXPECT_GT(position, 1);
    EXPECT_TRUE(failures.empty());
}

// The same start and end flag as in the paused test, but playing: the 1.5 is dropped and the end
// flag cleared, as playing on from the end would finish at once.
TEST_F(ControllerLoad, AFileThatEndedWhilePlayingStartsAgainFromTheBeginning)
{
    controller->load(TestMedia::tone(), 1.5, 1, false, true);
    EXPECT_EQ(controller->state().position, 0);
    EXPECT_FALSE(controller->state().isAtEnd);
    ASSERT_TRUE(runMainUntil([&] { return controller->mediaLoad().fileIsLoaded(); }, 30));
    double position = -1;
    ASSERT_TRUE(runMainUntil(
        [&] {
            return LibMPVClientAPI::shared().getPropertyDouble(controller->engineHandle(), "time-pos", &position) >= 0;
        },
        30));
    // Not compared with 0, since the file is already playing when the position is read. A start at
    // the dropped 1.5 would still fail.
    EXPECT_LT(position, 0.5);
}

TEST_F(ControllerLoad, AFileTheEngineCannotOpenFailsThroughTheOneExit)
{
    TraceCapture trace;
    // What the window holds each time it hears of the failure.
    std::vector<std::optional<std::filesystem::path>> publishedURLs;
    controller->setOnStateChange([&](const PlaybackState& state) { publishedURLs.push_back(state.url); });
    std::optional<std::filesystem::path> publishedOnFailure;
    controller->setOnLoadFailure([&](const std::filesystem::path& url, const std::string& message) {
        // Takes the last state heard of before the failure. An empty list would give the same
        // null, which is why the test also asserts that the load published something.
        publishedOnFailure = publishedURLs.empty() ? std::nullopt : publishedURLs.back();
        failures.emplace_back(url, message);
    });
    // A file, but none the engine can open.
    const auto missing = TestMedia::junk();
    controller->load(missing, std::nullopt, 1, true, false);
    // Checked right after the call, so the state is published within load, not on a later engine
    // event.
    ASSERT_FALSE(publishedURLs.empty());
    EXPECT_EQ(publishedURLs.front(), missing) << "the load publishes its state";
    ASSERT_TRUE(runMainUntil([&] { return !failures.empty(); }, 30)) << "no failure reported";
    EXPECT_EQ(publishedOnFailure, std::nullopt) << "the emptied state is published before the failure";
    EXPECT_EQ(failures[0].first, missing);
    EXPECT_FALSE(failures[0].second.empty());
    EXPECT_FALSE(controller->state().url);
    EXPECT_FALSE(controller->mediaLoad().pendingURL());
    EXPECT_FALSE(controller->stablePauseTransition().pendingAnchor());
    // This ends the capture, so the load below leaves no mark in the count.
    EXPECT_EQ(trace.stop({ "media.loadFailed" }).size(), 1u);

    // Ready for the next load.
    controller->load(TestMedia::tone(), std::nullopt, 1, true, false);
    EXPECT_TRUE(runMainUntil([&] { return controller->mediaLoad().fileIsLoaded(); }, 30));
    // Still the one failure from before: the good load adds none.
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(ControllerLoad, UnloadForgetsTheMediaAndStopsTheEngine)
{
    controller->load(TestMedia::tone(), 1, 1, true, false);
    ASSERT_TRUE(runMainUntil([&] { return controller->mediaLoad().fileIsLoaded(); }, 30));
    // Collected only from here on, so the list holds what unload publishes and nothing from the
    // load. One entry means one publication.
    std::vector<std::optional<std::filesystem::path>> publishedURLs;
    controller->setOnStateChange([&](const PlaybackState& state) { publishedURLs.push_back(state.url); });
    controller->unload();
    EXPECT_EQ(publishedURLs, (std::vector<std::optional<std::filesystem::path>> { std::nullopt }));
    EXPECT_FALSE(controller->state().url);
    EXPECT_FALSE(controller->mediaLoad().pendingURL());
    // The engine gives up its path some time after unload returns, so this is waited for.
    EXPECT_TRUE(runMainUntil([&] { return !engineProperty("path"); }, 30)) << "the engine still holds the file";
    // With no media held there is nothing to relocate, even though the old path matches the file
    // just unloaded.
    EXPECT_FALSE(controller->relocateMedia(TestMedia::tone(), "/elsewhere.m4a"));
}

TEST_F(ControllerLoad, EventsAfterTheEnginesShutdownInABatchAreDropped)
{
    controller->load(TestMedia::tone(), std::nullopt, 1, true, false);
    ASSERT_TRUE(runMainUntil([&] { return controller->mediaLoad().fileIsLoaded(); }, 30));
    using Event = MPVEventSnapshot;
    // A batch is worked through in order and left at the shutdown, so the reconfiguration behind
    // it has no effect.
    controller->mediaLoadSequence().consumeEvents(
        { Event { Event::CommandReply {} }, Event { Event::Shutdown {} }, Event { Event::VideoReconfigured {} } });
    EXPECT_FALSE(controller->mediaLoad().videoIsConfigured());
    // The same event by itself does take effect. That proves the check above saw a dropped event,
    // and that the drop lasts no longer than its batch.
    controller->mediaLoadSequence().consumeEvents({ Event { Event::VideoReconfigured {} } });
    EXPECT_TRUE(controller->mediaLoad().videoIsConfigured());
}

// Calls the failure path directly. With no message given, the text comes from the engine's error
// code, while the last argument goes to the trace record and not to the user's message.
TEST_F(ControllerLoad, AFailureWithoutAReasonCarriesTheEngineText)
{
    TraceCapture trace;
    controller->mediaLoadSequence().didFailLoad("/m/a.mp4", MPV_ERROR_LOADING_FAILED, std::nullopt, "positionAcquisitionFailed");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].second, mpv_error_string(MPV_ERROR_LOADING_FAILED));
    const auto records = trace.stop({ "decoder.recoveryFailed" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload.at("reason"), PlaybackTraceValue("positionAcquisitionFailed"));
}

} // namespace
} // namespace orvan

namespace orvan {
namespace {

using namespace orvan::test;

// Only a local media file reaches the engine: what it would read as standard
// input, a source of its own, a network address or a path relative to
// wherever the program runs fails at once, with one message, through the one
// exit, and no command is sent.
TEST(LibMPVPlaybackControllerLoad, WhatIsNotALocalFileIsRefusedWithoutACommand)
{
    // The detail is the part of the message that differs from case to case; the first sentence is
    // common to all of them.
    struct Case {
        std::filesystem::path path;
        std::string detail;
    };
    const Case cases[] = {
        { "", "No file was named." },
        { "-", "Its path does not start at the root folder." },
        { "media/clip.mp4", "Its path does not start at the root folder." },
        { "av://lavfi:testsrc", "It is an address, not a file." },
        { "http://example.com/clip.mp4", "It is an address, not a file." },
        { "/", "It is not a regular file." },
        { "/orvan-no-such-folder/clip.mp4", "Nothing exists at this path." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.path.string());
        // A new bench for each path, so no case sees the failures or calls of the one before.
        ControllerOnScriptedEngine bench;
        auto& controller = *bench.controller;
        TraceCapture trace;
        std::vector<std::pair<std::filesystem::path, std::string>> failures;
        controller.setOnLoadFailure([&](const std::filesystem::path& url, const std::string& message) {
            failures.emplace_back(url, message);
        });
        bench.engine.clearCalls();
        controller.load(entry.path, 3, 1, false, false);
        // Lets queued engine work run first, so that an empty transcript means nothing was sent,
        // not that nothing was sent yet.
        drain(*bench.domain);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].first, entry.path);
        EXPECT_EQ(failures[0].second, "The selected item is not a readable local file. " + entry.detail);
        // Looks at the three ways of sending a command; other engine calls do not count here.
        EXPECT_EQ(bench.engine.transcript({ "command", "commandReturning", "commandAsync" }),
            std::vector<std::string> {});
        EXPECT_FALSE(controller.state().url);
        EXPECT_FALSE(controller.mediaLoad().pendingURL());
        EXPECT_EQ(trace.stop({ "media.loadFailed" }).size(), 1u);
    }
}

// Refused while a file is loaded: the engine lets go of that file, and
// still is never handed the refused one.
TEST(LibMPVPlaybackControllerLoad, ARefusedLoadStopsTheFileTheEngineHeld)
{
    ControllerOnScriptedEngine bench;
    auto& controller = *bench.controller;
    controller.mediaLoadSequence().adoptLoadedFile(TestMedia::counter720p(), 3, MediaKind::video);
    bench.engine.clearCalls();
    controller.load("-", std::nullopt, 1, true, false);
    drain(*bench.domain);
    // One stop and no "loadfile". Without a file held, as in the test above, a refusal does not
    // even send the stop.
    EXPECT_EQ(bench.engine.transcript({ "command", "commandReturning", "commandAsync" }),
        std::vector<std::string> { "command stop" });
    EXPECT_FALSE(controller.state().url);
}

// Identifiers read the same in every record of the trace: a failure's
// media session is written as the anchor and load-frame records write it.
TEST(LibMPVPlaybackControllerLoad, AFailureNamesItsMediaSessionInLowerCase)
{
    ControllerOnScriptedEngine bench;
    TraceCapture trace;
    // Taken before the load, so that it names the session the refused load was made in.
    const auto session = bench.controller->mediaSession().id();
    bench.controller->load("", std::nullopt, 1, true, false);
    const auto records = trace.stop({ "media.loadFailed" });
    ASSERT_EQ(records.size(), 1u);
    // The failure is recorded in the session it ends.
    EXPECT_EQ(records[0].payload.at("mediaSessionID"), PlaybackTraceValue(session.rawValue().toString()));
}

// A failed load takes with it what was asked for that media: the first-frame
// completion of an activation, and a held key's navigation.
TEST_F(ControllerOnShownView, AFailedLoadLeavesNoCompletionOrNavigationToTheNextMedia)
{
    int completions = 0;
    std::vector<std::string> failures;
    controller->setOnLoadFailure(
        [&](const std::filesystem::path&, const std::string& message) { failures.push_back(message); });
    // Given before the failing load, so it belongs to that media and must not run for the next.
    controller->activateVideoRenderer([&] { ++completions; });
    controller->load(TestMedia::junk(), std::nullopt, 1, true, false);
    // Begun while the load is still open, since the failure is what has to end it.
    controller->beginKeyboardNavigation(KeyboardNavigationDirection::forward, false);
    ASSERT_TRUE(runMainUntil([&] { return !failures.empty(); }, 30));

    // Started after the failure, so only records of the second media are caught.
    TraceCapture trace;
    controller->load(TestMedia::counter720p(), 1, 1, true, false);
    // The clip runs at 25 frames a second, so the start at 1 second shows frame 25.
    ASSERT_TRUE(shows(25)) << "shows " << shownFrame();
    // These two calls carry the new media through its first frame, where a completion left over
    // from the failed load would get its chance to run.
    controller->presentPreparedVideoFrame();
    controller->completePendingLoad();
    ASSERT_TRUE(runMainUntil([&] { return isSettledPause(controller->playbackDiagnosticsSnapshot()); }, 30));
    EXPECT_EQ(completions, 0);
    // No navigation was begun for this media, so a target could only be accepted through the one
    // begun before the failure.
    controller->previewKeyboardNavigation(3, KeyboardNavigationDirection::forward,
        ApproximateSeekPolicy::exactWithIntermediaryFrames());
    EXPECT_TRUE(trace.stop({ "navigation.previewTargetAccepted" }).empty()) << "the held key outlived its media";
    EXPECT_EQ(failures.size(), 1u);
}

} // namespace
} // namespace orvan
