/*
 * Checks how readings of the engine become the published playback state, and how a paused load
 * gets to its picture. One fixture runs the real engine with the load's bookkeeping done by hand;
 * the other feeds made-up property values to a controller whose engine could not be created. In
 * both, the load is begun, then told of the loaded file and its video, before readings of that
 * file are expected to count. Published states are gathered through the state-change callback, and
 * the trace shows which readings let the load capture its picture.
 */
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Shared/DecimalText.hpp"

#include "DecoderTestSupport.hpp"
#include "FakeMPVClientAPI.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;
using Values = std::initializer_list<std::pair<const std::string, MPVPlaybackPropertyValue>>;

// Holds just the properties given. One left out counts as not known, which several tests rely on,
// and no decoder configuration is set.
MPVPlaybackObservation reading(Values values)
{
    MPVPlaybackObservation observation;
    observation.values.insert(values.begin(), values.end());
    return observation;
}

// The controller on the real engine, with files sent to it as a load sends
// them and the load's bookkeeping done by hand: the engine's own events are
// kept from the controller, so they cannot do it first.
class ControllerObservationOnEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        controller = LibMPVPlaybackController::create(view, nullptr, domain, {},
            { .engineOptionOverrides = { { "ao", "null" } } });
        ASSERT_TRUE(controller->engineHandle());
        ASSERT_TRUE(controller->renderContext());
        // The engine's events are still drained but no longer reach the
        // controller: the test does the load's bookkeeping by hand and is not
        // raced by the engine's own file-loaded and video-reconfig events.
        auto& engine = controller->engine();
        engine.eventWakeups().attach(engine.handle(), [](const std::vector<MPVEventSnapshot>&) {});
        controller->setOnStateChange([this](const PlaybackState& state) { published.push_back(state); });
        view.resize(640, 360);
        view.show();
        ASSERT_TRUE(runMainUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 10));
        view.activate(controller->renderContext(), FrameRenderSize { 1280, 720 }, domain);
        // The main view renders whenever the engine has a frame; the view
        // outlives the controller's engine.
        engine.renderUpdates().setOnRenderDemand(
            [pipeline = view.framePipeline(), context = engine.renderContext()] { pipeline->requestRender(context); });
    }
    void TearDown() override { controller->shutdown(); }

    // The load's first steps: the state names the file, and the engine opens
    // it paused.
    void sendPaused(const std::filesystem::path& file)
    {
        // The order counts: the load is begun before the engine gets the file, and pause is set
        // before loadfile, so the file does not start to play.
        controller->mediaLoad().begin(file, true, 0, false);
        controller->core().editState().url = file;
        controller->commandWorker().setProperty("pause", "yes");
        std::optional<int> sent;
        controller->commandWorker().command("loadfile", { file.string(), "replace", "-1" }, std::nullopt,
            [&](int result) { sent = result; });
        ASSERT_TRUE(runMainUntil([&] { return sent.has_value(); }));
        ASSERT_EQ(*sent, 0);
        // A result of 0 means that the command was accepted, not that the file is open. A readable
        // position shows that it is.
        ASSERT_TRUE(runMainUntil([&] { return enginePosition().has_value(); }));
    }
    // What the engine's file-loaded and video-reconfiguration events tell the load.
    void acceptLoaded(const std::filesystem::path& file)
    {
        ASSERT_TRUE(controller->mediaLoad().acceptedFileLoaded(file));
        ASSERT_TRUE(controller->mediaLoad().configuredVideo(file));
        controller->core().editState().mediaKind = MediaKind::video;
    }
    // Asks the engine directly, past the controller's state, so a test can compare the two. A
    // negative result, as before a file is open, gives no value.
    std::optional<double> enginePosition()
    {
        double position = 0;
        if (LibMPVClientAPI::shared().getPropertyDouble(controller->engineHandle(), "time-pos", &position) < 0) {
            return std::nullopt;
        }
        return position;
    }

    // Members are destroyed in reverse order, so the view, declared first, outlives the controller
    // and the render callback that holds its pipeline.
    MPVRenderView view;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create();
    std::shared_ptr<LibMPVPlaybackController> controller;
    std::vector<PlaybackState> published;
};

TEST_F(ControllerObservationOnEngine, AReadingOfTheLoadedFilePublishesItsDurationPictureAndTracks)
{
    const auto file = TestMedia::counter720p();
    sendPaused(file);
    // The engine has the file, but until the load has seen it loaded nothing
    // of it counts.
    controller->observationPublisher().refreshState(true);
    EXPECT_EQ(controller->state().duration, 0);
    EXPECT_TRUE(controller->state().videoTracks.empty());

    acceptLoaded(file);
    // The picture size can come later than the file itself, so the reading is repeated until a
    // published state has it.
    ASSERT_TRUE(runMainUntil([&] {
        controller->observationPublisher().refreshState(true);
        return !published.empty() && published.back().videoSize;
    }));
    const auto& state = published.back();
    EXPECT_NEAR(state.duration, 10, 0.05);
    EXPECT_NEAR(state.framesPerSecond.value_or(0), 25, 0.001);
    EXPECT_EQ(state.videoSize, (VideoSize { 1280, 720 }));
    EXPECT_TRUE(state.isPaused);
    ASSERT_EQ(state.videoTracks.size(), 1u);
    ASSERT_EQ(state.audioTracks.size(), 1u);
    EXPECT_TRUE(state.subtitleTracks.empty());
    EXPECT_EQ(state.selectedVideoTrackID, state.videoTracks[0].id());
    EXPECT_EQ(state.selectedAudioTrackID, state.audioTracks[0].id());
    EXPECT_FALSE(state.selectedSubtitleTrackID);
}

TEST_F(ControllerObservationOnEngine, WhileTheEnginePlaysThePublishedPositionFollowsIt)
{
    const auto file = TestMedia::counter720p();
    sendPaused(file);
    acceptLoaded(file);
    controller->setPaused(false);

    // The refresh timer's readings carry the engine's position.
    ASSERT_TRUE(runMainUntil(
        [&] { return !published.empty() && !published.back().isPaused && published.back().position > 0.5; }));
    // The engine is read after the state was published and has moved on since, so the published
    // position may not be ahead of it. The margin of 0.001 covers rounding.
    EXPECT_LT(published.back().position, enginePosition().value_or(0) + 0.001);
    EXPECT_NEAR(published.back().duration, 10, 0.05);
}

TEST_F(ControllerObservationOnEngine, APausedLoadStillSeekingIsPositionedOnceThenItsPictureCaptured)
{
    struct Capture {
        std::optional<std::uint64_t> serial;
        MediaSessionID id;
        MPVDecoderFrameEvidence evidence;
    };
    std::vector<Capture> captures;
    view.onMediaLoadFrameCaptured = [&](std::optional<std::uint64_t> serial, const MediaSessionID& id,
                                        const MPVDecoderFrameEvidence& evidence) {
        captures.push_back({ serial, id, evidence });
    };
    // The previous picture stays on screen while the new file's first frames
    // are kept behind it.
    view.holdFramePresentation(FramePresentationHoldOwner::mediaReplacement());
    const auto file = TestMedia::counter720p();
    sendPaused(file);
    acceptLoaded(file);
    ASSERT_TRUE(runMainUntil([&] { return view.hasRetainedInitialPicture(); }));

    TraceCapture trace;
    // The load asks for 4.0 while the engine, which got no start position, stands at 0, so the
    // load cannot end without a seek.
    controller->stablePauseTransition().beginAnchorSettlement(controller->mediaSession().id(),
        StablePlaybackAnchorSettlementReason::mediaLoad, 4.0);
    // Made up so that the outcome does not depend on the moment the engine is read: paused, still
    // seeking and at 0.0, which is not the target.
    const auto stillSeeking = reading({ { "pause", true }, { "seeking", true }, { "time-pos", 0.0 } });
    controller->mediaLoadSequence().mediaLoadObservationReceived(stillSeeking, "playbackRestart");
    EXPECT_TRUE(controller->mediaLoad().awaitingPausedSeek());

    ASSERT_TRUE(runMainUntil([&] { return !captures.empty(); }));
    EXPECT_FALSE(controller->mediaLoad().awaitingPausedSeek());
    const auto& capture = captures.back();
    EXPECT_TRUE(capture.serial);
    EXPECT_EQ(capture.id, controller->mediaSession().id());
    EXPECT_NEAR(capture.evidence.settledEnginePosition.value_or(-1), 4.0, 0.001);
    // The hold belongs to the replacement throughout; capturing the picture must not release it or
    // take it over.
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::mediaReplacement());

    // One seek per load.
    controller->mediaLoadSequence().mediaLoadObservationReceived(stillSeeking, "playbackRestart");
    EXPECT_FALSE(controller->mediaLoad().awaitingPausedSeek());

    std::vector<std::pair<std::string, bool>> samples;
    for (const auto& record : trace.stop({ "media.loadReadinessSampled" })) {
        samples.emplace_back(*record.payload.at("trigger").asString(), *record.payload.at("canCapture").asBool());
    }
    ASSERT_GE(samples.size(), 2u);
    // The first sample comes from the made-up reading and cannot capture. Other samples may lie
    // between it and the one taken after the seek, so that one is searched for and not expected at
    // a fixed index.
    EXPECT_EQ(samples.front(), (std::pair<std::string, bool>("playbackRestart", false)));
    EXPECT_NE(std::find(samples.begin(), samples.end(), std::pair<std::string, bool>("pausedSeekCompleted", true)),
        samples.end());
}

// Readings made up field by field, on a controller without an engine whose
// load has reached the loaded file.
class ControllerReadings : public ::testing::Test {
protected:
    // Creation must be set to fail before the controller is created. The three load calls then
    // bring the load to the point where readings count, with no engine to add readings of its own.
    ControllerReadings()
    {
        api.setCreationFails(true);
        controller = LibMPVPlaybackController::create(view, nullptr, domain, {}, { .api = &api });
        controller->setOnStateChange([this](const PlaybackState& state) { published.push_back(state); });
        controller->mediaLoad().begin(file, true, 0, false);
        controller->mediaLoad().acceptedFileLoaded(file);
        controller->mediaLoad().configuredVideo(file);
    }

    // Feeds a reading straight to the publisher. The state is returned by value, so a result that
    // a test keeps is not changed by a later reading.
    PlaybackState apply(Values values, bool forceTracks = false)
    {
        controller->observationPublisher().applyPlaybackObservation(reading(values), forceTracks);
        return controller->state();
    }
    // Begins a settlement and completes it at once at the same position, so the controller rests
    // on an anchor there without an engine. The pending settlement returned by the first call is
    // what the second one completes.
    void establishAnchor(double position)
    {
        auto& stablePause = controller->stablePauseTransition();
        const auto pending = stablePause.beginAnchorSettlement(controller->mediaSession().id(),
            StablePlaybackAnchorSettlementReason::mediaLoad, position);
        stablePause.establishAnchor(pending, position, std::nullopt, std::nullopt, std::nullopt);
    }

    const std::filesystem::path file = "/media/clip.mkv";
    // Declared before the domain and the controller, which use it, so it is made before them and
    // destroyed after them.
    FakeMPVClientAPI api;
    MPVRenderView view;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(api);
    std::shared_ptr<LibMPVPlaybackController> controller;
    std::vector<PlaybackState> published;
};

TEST_F(ControllerReadings, EachReadingSetsRateSizeAndPauseFromWhatItHolds)
{
    const std::int64_t quarter = 90;
    // The rows run on one controller, so they also show that a reading replaces what the one
    // before it set: the row without values must lose the 23.976 of the row above it, and the last
    // row the size 1920 by 1080.
    const struct {
        const char* name;
        // An initializer_list views its elements and does not own them. Braces written directly in
        // this table keep them alive as long as the table; a list built elsewhere and copied in
        // would not.
        Values values;
        std::optional<double> framesPerSecond;
        std::optional<VideoSize> videoSize;
        bool isPaused;
    } cases[] = {
        { "the container's rate wins", { { "container-fps", 25.0 }, { "estimated-vf-fps", 24.0 }, { "pause", false } },
            25.0, std::nullopt, false },
        { "the estimate stands in", { { "estimated-vf-fps", 23.976 }, { "pause", true } }, 23.976, std::nullopt, true },
        { "an unknown pause is a pause", {}, std::nullopt, std::nullopt, true },
        { "a quarter turn swaps the sides",
            { { "video-out-params/dw", 1920.0 }, { "video-out-params/dh", 1080.0 }, { "video-out-params/rotate", quarter } },
            std::nullopt, VideoSize { 1080, 1920 }, true },
        { "so does one backwards",
            { { "video-out-params/dw", 1920.0 }, { "video-out-params/dh", 1080.0 },
                { "video-out-params/rotate", std::int64_t(-270) } },
            std::nullopt, VideoSize { 1080, 1920 }, true },
        { "and one past a full turn",
            { { "video-out-params/dw", 1920.0 }, { "video-out-params/dh", 1080.0 },
                { "video-out-params/rotate", std::int64_t(450) } },
            std::nullopt, VideoSize { 1080, 1920 }, true },
        { "a half turn keeps them",
            { { "video-out-params/dw", 1920.0 }, { "video-out-params/dh", 1080.0 },
                { "video-out-params/rotate", std::int64_t(180) } },
            std::nullopt, VideoSize { 1920, 1080 }, true },
        { "an empty side is no picture", { { "video-out-params/dw", 0.0 }, { "video-out-params/dh", 1080.0 } },
            std::nullopt, std::nullopt, true },
    };
    for (const auto& entry : cases) {
        const auto& state = apply(entry.values);
        EXPECT_EQ(state.framesPerSecond, entry.framesPerSecond) << entry.name;
        // Turns come to the same within a full circle: -270 + 360 and 450 - 360 are both 90, so
        // 1920 by 1080 becomes 1080 by 1920, while 180 leaves the sides as they are.
        EXPECT_EQ(state.videoSize, entry.videoSize) << entry.name;
        EXPECT_EQ(state.isPaused, entry.isPaused) << entry.name;
    }
}

TEST_F(ControllerReadings, ATrackingRateDecidesTheDirectionOverTheEngine)
{
    EXPECT_EQ(apply({ { "play-direction", std::string("backward") } }).direction, PlaybackDirection::backward);
    EXPECT_FALSE(controller->state().trackingRate);

    // The sign of the rate gives the direction: -2 is backward though the engine reports forward,
    // and 3 below is forward though it reports backward.
    controller->tracking().select(-2);
    const auto& backward = apply({ { "play-direction", std::string("forward") } });
    EXPECT_EQ(backward.direction, PlaybackDirection::backward);
    EXPECT_EQ(backward.trackingRate, -2);

    controller->tracking().select(3);
    EXPECT_EQ(apply({ { "play-direction", std::string("backward") } }).direction, PlaybackDirection::forward);
}

TEST_F(ControllerReadings, TracksAreReadInTheEngineOrderOnlyWhenAsked)
{
    // Five entries are counted, but the fifth has no id, so four tracks are expected. The audio
    // ids run 2, then 1, which tells the engine's order from an order by id.
    const Values list = {
        { "track-list/count", std::int64_t(5) },
        { "track-list/0/type", std::string("video") },
        { "track-list/0/id", std::int64_t(1) },
        { "track-list/1/type", std::string("audio") },
        { "track-list/1/id", std::int64_t(2) },
        { "track-list/1/title", std::string("Commentary") },
        { "track-list/1/lang", std::string("eng") },
        { "track-list/2/type", std::string("audio") },
        { "track-list/2/id", std::int64_t(1) },
        { "track-list/3/type", std::string("sub") },
        { "track-list/3/id", std::int64_t(4) },
        { "track-list/3/forced", true },
        { "track-list/3/external-filename", std::string("/media/clip.srt") },
        // Without an id a track cannot be selected, so it is not listed.
        { "track-list/4/type", std::string("sub") },
        { "track-list/4/title", std::string("Nameless") },
        { "sid", std::int64_t(4) },
    };
    // Without forcing, a reading that carries a track list still leaves the published tracks
    // alone.
    apply(list);
    EXPECT_TRUE(controller->state().audioTracks.empty());

    const auto& state = apply(list, true);
    EXPECT_EQ(state.videoTracks, (std::vector { VideoTrack(1, "", std::nullopt) }));
    EXPECT_EQ(state.audioTracks,
        (std::vector { AudioTrack(2, "Commentary", "eng"), AudioTrack(1, "", std::nullopt) }));
    EXPECT_EQ(state.subtitleTracks,
        (std::vector { SubtitleTrack(4, "", std::nullopt, false, true, false, "/media/clip.srt") }));
    EXPECT_EQ(state.selectedSubtitleTrackID, 4);
    // The reading holds sid but no aid, so no audio track counts as selected although two are
    // listed.
    EXPECT_FALSE(state.selectedAudioTrackID);
}

TEST_F(ControllerReadings, APauseKeepsTheEndItReachedAndNeverReachesAnUnknownOne)
{
    // Names the media, since without a url the position is published as 0 whatever the anchor.
    controller->core().editState().url = file;
    // The anchor at 0 equals the duration, which is still 0. A plain comparison of the two would
    // call that the end.
    establishAnchor(0);
    controller->observationPublisher().publishState();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FALSE(published.back().isAtEnd) << "without a duration there is no end";

    establishAnchor(10);
    const auto& atEnd = apply({ { "pause", true }, { "duration", 10.0 } });
    EXPECT_EQ(atEnd.position, 10);
    EXPECT_TRUE(atEnd.isAtEnd);

    // The anchor moves back to 4 of 10 seconds with no play in between. The position follows it,
    // while the end already reached stays published.
    establishAnchor(4);
    controller->observationPublisher().publishState();
    EXPECT_EQ(published.back().position, 4);
    EXPECT_TRUE(published.back().isAtEnd);
}

// Play begun on the last picture: the engine is at its end before it ever
// moves, so the start that waits for it to move ends as a pause there.
TEST_F(ControllerReadings, AStartTheEngineAnswersFromItsEndEndsAsAPause)
{
    controller->core().editState().url = file;
    establishAnchor(9.96);
    apply({ { "pause", true }, { "duration", 10.0 }, { "time-pos", 9.96 } });
    controller->setPaused(false);
    ASSERT_TRUE(controller->engineDrivenMovement().startup().activeToken()) << "no start is pending";

    // A position of 10.005 is already past the duration of 10, yet the start goes on waiting: the
    // engine's eof-reached decides, not the position.
    apply({ { "pause", true }, { "duration", 10.0 }, { "time-pos", 10.005 }, { "eof-reached", false } });
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::playing) << "not at the end yet";
    apply({ { "pause", true }, { "duration", 10.0 }, { "time-pos", 10.005 }, { "eof-reached", true } });
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);
    EXPECT_EQ(controller->mediaSession().transport().stableOrTargetMode(), PlaybackTransportMode::paused());
}

// No url is set here, and that is what counts as no media, although the fixture has begun a load.
TEST_F(ControllerReadings, WithoutMediaNothingMovesAndTheUserSeesAPause)
{
    std::vector<UserFacingPlaybackState> shown;
    controller->setOnUserFacingPlaybackStateChange([&](UserFacingPlaybackState state) { shown.push_back(state); });
    // Puts the user-facing state out of step with the missing media. The reading below has to
    // correct it, and the callback is expected to report that pause alone.
    controller->core().selectUserFacingState(UserFacingPlaybackState::playing);
    establishAnchor(6);
    apply({ { "duration", 10.0 } });
    EXPECT_EQ(published.back().position, 0);
    EXPECT_EQ(shown, std::vector { UserFacingPlaybackState::paused });
    EXPECT_EQ(controller->userFacingPlaybackState(), UserFacingPlaybackState::paused);

    // Without an engine the refresh has nothing to read.
    published.clear();
    controller->observationPublisher().refreshState(true);
    controller->observationPublisher().refreshState(false);
    EXPECT_TRUE(published.empty());
}

TEST_F(ControllerReadings, ASettledLoadReadingHoldsThePictureForTheLoadUnlessReplacementHoldsIt)
{
    // A reading in which nothing but the pause varies: no seek is running and the position 2.0 is
    // the target of the settlement below, so none is needed first.
    const auto settled = [&](bool paused) {
        auto observation = reading({ { "pause", paused }, { "seeking", false }, { "time-pos", 2.0 } });
        observation.decoderConfiguration = MPVDecoderConfigurationObservation { "no", domain, domain->observationRevision() };
        return observation;
    };
    const auto pending = controller->stablePauseTransition().beginAnchorSettlement(controller->mediaSession().id(),
        StablePlaybackAnchorSettlementReason::mediaLoad, 2.0);
    TraceCapture trace;

    controller->mediaLoadSequence().mediaLoadObservationReceived(settled(false), "renderUpdate");
    EXPECT_FALSE(view.framePresentationHoldOwner()) << "a playing engine proves nothing";

    controller->mediaLoadSequence().mediaLoadObservationReceived(settled(true), "fileLoaded");
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::settledPause(pending.generation));

    // Clears the hold taken by the step before, so the replacement's hold is the one that the next
    // reading meets.
    view.releaseFramePresentation(std::nullopt, false);
    view.holdFramePresentation(FramePresentationHoldOwner::mediaReplacement());
    controller->mediaLoadSequence().mediaLoadObservationReceived(settled(true), "rendererActivated");
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::mediaReplacement());

    // Each of the three readings leaves a sample, also the one that could not capture, so the
    // records can be checked by index in the order of the calls.
    const auto records = trace.stop({ "media.loadReadinessSampled" });
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].payload.at("canCapture"), PlaybackTraceValue(false));
    EXPECT_EQ(records[0].payload.at("trigger"), PlaybackTraceValue("renderUpdate"));
    EXPECT_EQ(records[0].position, 2.0);
    EXPECT_EQ(records[1].payload.at("canCapture"), PlaybackTraceValue(true));
    EXPECT_EQ(records[1].payload.at("seeking"), PlaybackTraceValue(false));
    EXPECT_EQ(records[1].payload.at("mediaSessionID"),
        PlaybackTraceValue(controller->mediaSession().id().rawValue().toString()));
}

} // namespace
} // namespace orvan
