#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenTransportStartup.hpp"

#include "FakeMainViewPresentation.hpp"
#include "FakePlaybackCommanding.hpp"
#include "ManualScheduler.hpp"
#include "RecordingTransportHost.hpp"
#include "TraceCapture.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orvan;
using namespace orvan::test;

namespace {

using Strategy = AppDrivenMovementFrameStrategy;
using PropertySet = AppDrivenMovementProperties::PropertySet;

// Keeps every request with its completion, for the test to answer.
class RecordingFrameProvider final : public AppDrivenMovementFrameProviding {
public:
    struct Request {
        AppDrivenMovementFrameRequest request;
        Strategy strategy;
        std::uint64_t id = 0;
        bool pausesEngine = false;
        std::function<void(MPVSeekResult)> completion;
        bool answered = false;
    };

    void request(const AppDrivenMovementFrameRequest& request, Strategy strategy, std::uint64_t requestID,
        bool pausesEngine, std::function<void(MPVSeekResult)> completion) override
    {
        requests.push_back({ request, strategy, requestID, pausesEngine, std::move(completion) });
    }
    void cancel(std::uint64_t requestID) override
    {
        cancelled.push_back(requestID);
        for (auto& entry : requests) {
            if (entry.id == requestID) {
                entry.answered = true;
            }
        }
    }
    void answer(Request& entry, MPVSeekResult result)
    {
        entry.answered = true;
        entry.completion(result);
    }
    std::size_t unanswered() const
    {
        return std::size_t(std::count_if(requests.begin(), requests.end(), [](const auto& e) { return !e.answered; }));
    }

    std::vector<Request> requests;
    std::vector<std::uint64_t> cancelled;
};

class RecordingContinuousAudio final : public ContinuousAudioPreviewing {
public:
    void start(double signedRate, double position, OwnershipChanged ownershipChanged) override
    {
        lastOwnershipChanged = std::move(ownershipChanged);
        calls.push_back("start " + FakePositionOperationHost::number(signedRate) + " at "
            + FakePositionOperationHost::number(position));
    }
    void updateRate(double signedRate, double) override
    {
        calls.push_back("rate " + FakePositionOperationHost::number(signedRate));
    }
    void invalidate() override { calls.push_back("invalidate"); }

    std::vector<std::string> calls;
    OwnershipChanged lastOwnershipChanged;
};

class AppDrivenMovementTest : public ::testing::Test {
protected:
    AppDrivenMovementTest()
    {
        view->publish(1);
        view->draw(1);
        view->sampled[1] = 6;
        movement = AppDrivenMovement::create({
            .renderView = view,
            .engine = {
                .setProperties = [this](PropertySet set) { writes.push_back(std::move(set)); },
                .setProperty = [this](std::string name, std::string value) { writes.push_back({ { name, value } }); },
                .cancelPropertyWrites = [this] { ++cancelledWrites; },
            },
            .frameProvider = provider,
            .audioPreview = audio,
            .takeRequestID = [this] { return std::optional(++requestIDs); },
            .takePreviewGeneration = [this] { return std::optional(PreviewGeneration(++previewGenerations)); },
            .onAudioOwnershipChanged = [this](bool owns) { ownership.push_back(owns); },
            .decodedPreviewFrameInterval = [this](double, bool) { return decodedInterval; },
            .activeProcessorCount = 10,
            .scheduler = &scheduler,
        });
    }

    TransportOperationToken token(std::uint64_t generation = 1) const
    {
        return { media, TransportGeneration(generation) };
    }
    void ready(double rate, double anchor = 6, bool hasVideo = true, bool allowsAudio = false)
    {
        movement->begin(token(), anchor, rate, allowsAudio, hasVideo, 60);
        movement->becomeReady(token(), rate);
    }
    MPVDecoderFrameEvidence evidence(double target, bool paused, bool accurate = false) const
    {
        return { .ticket = MPVDecoderTicket(domain, domain->observationRevision()),
            .commandID = 1,
            .command = MPVDecoderFrameEvidence::Seek { target, accurate },
            .paused = paused,
            .settledEnginePosition = target };
    }
    // The newest request settles where it asked to be.
    RecordingFrameProvider::Request& settleLatest(bool paused, bool accurate = false)
    {
        auto& latest = provider->requests.back();
        provider->answer(latest, MPVSeekResult::settled(evidence(latest.request.target, paused, accurate)));
        return latest;
    }
    // The engine publishes the frame a settled request captured.
    void publishCaptured(const RecordingFrameProvider::Request& request, std::uint64_t serial, double position,
        bool accurate = false)
    {
        view->publish(serial);
        movement->appDrivenMovementFramePublished(serial, { request.request.token, request.request.target }, position,
            evidence(request.request.target, true, accurate));
    }
    std::vector<std::string> takeCalls() { return std::exchange(view->calls, {}); }

    MediaSessionID media { Uuid::random() };
    ManualScheduler scheduler;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create([](mpv_handle*) {});
    std::shared_ptr<FakeMainViewPresentation> view = std::make_shared<FakeMainViewPresentation>();
    std::shared_ptr<RecordingFrameProvider> provider = std::make_shared<RecordingFrameProvider>();
    std::shared_ptr<RecordingContinuousAudio> audio = std::make_shared<RecordingContinuousAudio>();
    std::vector<PropertySet> writes;
    int cancelledWrites = 0;
    std::uint64_t requestIDs = 0;
    std::uint64_t previewGenerations = 0;
    std::optional<double> decodedInterval;
    std::vector<bool> ownership;
    std::shared_ptr<AppDrivenMovement> movement;
};

TEST_F(AppDrivenMovementTest, ForwardRequestsStartExactThenPlayOneSliceEachAsFragments)
{
    ready(16, 0);
    EXPECT_EQ(writes, std::vector<PropertySet> { AppDrivenMovementProperties::forwardVideo(10, false) });
    ASSERT_EQ(provider->requests.size(), 1u);
    EXPECT_EQ(provider->requests[0].strategy, Strategy::exactSeek);
    EXPECT_FALSE(provider->requests[0].pausesEngine);
    EXPECT_EQ(provider->requests[0].request.target, 0);

    // Settled: the engine plays on for a slice of 0.25 s instead of the
    // one-second deadline.
    settleLatest(false);
    scheduler.advance(0.2);
    EXPECT_TRUE(provider->cancelled.empty());
    scheduler.advance(0.05);
    EXPECT_EQ(provider->cancelled, std::vector<std::uint64_t> { 1 });
    ASSERT_EQ(provider->requests.size(), 2u);
    EXPECT_EQ(provider->requests[1].strategy, Strategy::forwardFragment);
    EXPECT_DOUBLE_EQ(provider->requests[1].request.target, 4);

    // Unsettled, a request ends at its one-second deadline.
    scheduler.advance(0.99);
    EXPECT_EQ(provider->requests.size(), 2u);
    scheduler.advance(0.01);
    EXPECT_EQ(provider->cancelled.back(), 2u);
    EXPECT_EQ(provider->requests.size(), 3u);
}

TEST_F(AppDrivenMovementTest, BackwardResultWithTheEnginePlayingPausesProductionForASecond)
{
    ready(-4);
    EXPECT_EQ(writes, std::vector<PropertySet> { AppDrivenMovementProperties::reverseVideo() });
    ASSERT_EQ(provider->requests.size(), 1u);
    EXPECT_EQ(provider->requests[0].strategy, Strategy::keyframeSeek);
    EXPECT_TRUE(provider->requests[0].pausesEngine);

    settleLatest(false);
    EXPECT_EQ(writes.back(), (PropertySet { { "pause", "yes" } }));
    EXPECT_NE(std::ranges::find(view->calls, "discardRequest #1"), view->calls.end());
    scheduler.advance(0.99);
    EXPECT_EQ(provider->requests.size(), 1u);
    scheduler.advance(0.01);
    EXPECT_EQ(writes.back(), AppDrivenMovementProperties::reverseVideo());
    EXPECT_EQ(provider->requests.size(), 2u);
}

TEST_F(AppDrivenMovementTest, RateChangesKeepOrRebuildThePresentation)
{
    ready(12);
    const auto written = writes.size();
    const int cancelledBefore = cancelledWrites;
    movement->updateRate(16); // same sign, owned: only the next request
    EXPECT_EQ(writes.size(), written);
    EXPECT_TRUE(provider->cancelled.empty());
    EXPECT_EQ(movement->clock()->rate, 16);

    movement->updateRate(-8); // the sign changed
    EXPECT_EQ(provider->cancelled, std::vector<std::uint64_t> { 1 });
    EXPECT_EQ(cancelledWrites, cancelledBefore + 1);
    EXPECT_EQ(writes.back(), AppDrivenMovementProperties::reverseVideo());
    EXPECT_EQ(movement->presentation()->direction(), FramePresentationSession::Direction::backward);
    ASSERT_EQ(provider->requests.size(), 2u);
    EXPECT_EQ(provider->requests[1].strategy, Strategy::keyframeSeek);
    EXPECT_EQ(movement->direction(), KeyboardNavigationDirection::backward);
}

// At +12 the clock runs up to 0.5 s of frames ahead of the picture; turning
// back from there would show nothing until the clock came back past it.
TEST_F(AppDrivenMovementTest, ADirectionChangeStartsFromTheFrameOnScreen)
{
    ready(12, 6);
    scheduler.advance(0.5);
    EXPECT_EQ(movement->currentLogicalPosition(), 12);
    movement->updateRate(-4);
    EXPECT_EQ(movement->currentLogicalPosition(), 6) << "where the drawn frame is";
    ASSERT_EQ(provider->requests.size(), 2u);
    EXPECT_EQ(provider->requests[1].request.target, 6);
    scheduler.advance(0.25);
    EXPECT_EQ(movement->currentLogicalPosition(), 5);

    movement->updateRate(-8); // the same direction: the clock keeps its place
    scheduler.advance(0.25);
    EXPECT_EQ(movement->currentLogicalPosition(), 3);
}

TEST_F(AppDrivenMovementTest, AudioOnlySessionsPlayTheSoundOnTheEngine)
{
    movement->begin(token(), 6, -150, true, false, 60);
    EXPECT_TRUE(takeCalls().empty()); // no hold without video
    movement->cancel();
    EXPECT_TRUE(writes.empty()); // a preparing session wrote no filter to clear

    movement->begin(token(), 6, -150, true, false, 60);
    movement->becomeReady(token(), -150);
    EXPECT_EQ(writes.back(), AppDrivenMovementProperties::audioOnly(-150));
    EXPECT_EQ(writes.back()[2], (std::pair<std::string, std::string> { "play-direction", "backward" }));
    EXPECT_EQ(writes.back()[3], (std::pair<std::string, std::string> { "speed", "100.0" }));
    EXPECT_TRUE(provider->requests.empty());
    movement->cancel();
    EXPECT_EQ(writes.back(), (PropertySet { { "af", "" } }));
    // Refused at the first cancel, at readiness (no video to accompany), and
    // at the end.
    EXPECT_EQ(ownership, (std::vector { false, false, false }));
}

TEST_F(AppDrivenMovementTest, LifecycleFollowsTokens)
{
    movement->begin(token(1), 6, -4, false, true, 60);
    EXPECT_EQ(movement->presentation()->lastDrawnPosition(), 6);
    movement->becomeReady(token(2), -4); // another generation
    EXPECT_EQ(movement->phase(), AppDrivenMovement::Phase::preparing);
    EXPECT_TRUE(writes.empty());
    movement->cancelSession(token(2));
    EXPECT_TRUE(movement->isActive());

    // A new session of the same media on the same drawn frame keeps what the
    // old one knew of it instead of sampling it again.
    view->sampled[1] = 9;
    movement->begin(token(2), 6, -4, false, true, 60);
    EXPECT_EQ(movement->presentation()->lastDrawnPosition(), 6);
    movement->begin(TransportOperationToken(MediaSessionID(Uuid::random()), TransportGeneration(3)), 6, -4, false,
        true, 60);
    EXPECT_EQ(movement->presentation()->lastDrawnPosition(), 9);

    movement->cancel();
    EXPECT_EQ(view->owner, std::nullopt);
    EXPECT_FALSE(movement->isActive());
}

TEST_F(AppDrivenMovementTest, EndpointsAreReachedAtTheMediaEnds)
{
    movement->begin(token(), 5, 12, false, true, 0);
    scheduler.advance(10);
    EXPECT_FALSE(movement->hasReachedEndpoint()); // no duration known
    movement->begin(token(), 0, -4, false, true, 60);
    EXPECT_TRUE(movement->hasReachedEndpoint());
    movement->begin(token(), 59, 12, false, true, 60);
    scheduler.advance(1);
    EXPECT_FALSE(movement->hasReachedEndpoint()) << "the clock waits for the engine";
    movement->becomeReady(token(), 12);
    scheduler.advance(1);
    EXPECT_TRUE(movement->hasReachedEndpoint());
    movement->cancel();
    EXPECT_FALSE(movement->hasReachedEndpoint());
}

TEST_F(AppDrivenMovementTest, KeepsAtMostOneRequestInFlight)
{
    for (const double rate : { -4.0, 16.0 }) {
        SCOPED_TRACE(rate);
        ready(rate, 30);
        std::uint64_t serial = 10;
        for (int tick = 0; tick < 80; ++tick) {
            scheduler.advance(0.05);
            movement->update();
            EXPECT_LE(provider->unanswered(), 1u);
            auto& latest = provider->requests.back();
            // Every third tick the engine answers; the others leave the
            // deadline or the slice to end the request.
            if (tick % 3 == 0 && !latest.answered) {
                settleLatest(rate < 0);
                if (rate < 0 && view->calls.back().starts_with("capture")) {
                    publishCaptured(latest, ++serial, latest.request.target);
                    movement->frameDrawn(serial);
                }
            }
            EXPECT_LE(provider->unanswered(), 1u);
        }
        EXPECT_GT(provider->requests.size(), 10u);
        movement->cancel();
        EXPECT_EQ(provider->unanswered(), 0u);
        provider->requests.clear();
    }
}

TEST_F(AppDrivenMovementTest, OrdinaryForwardFramesAreAdmittedWithinTheLag)
{
    ready(16, 0); // a maximum lag of 8 s
    const auto session = token();
    scheduler.advance(1.25); // the clock at 20
    takeCalls();
    movement->observeFrame(2, 11, session); // 9 s behind
    EXPECT_TRUE(takeCalls().empty());
    movement->observeFrame(3, 13, session); // 7 s behind
    EXPECT_EQ(takeCalls(), std::vector<std::string> { "pin 3" });
    view->draw(3);
    movement->frameDrawn(3);
    EXPECT_EQ(movement->presentation()->lastDrawnPosition(), 13);

    movement->observeFrame(4, 22, session); // ahead of the clock: kept
    EXPECT_EQ(takeCalls(), std::vector<std::string> { "retain 4" });
    scheduler.advance(0.125); // the clock at 22
    movement->update();
    EXPECT_EQ(takeCalls().front(), "pin 4");

    // A frame of an older transport operation, or without a position, is
    // not judged at all.
    movement->observeFrame(5, 22.5, token(0));
    movement->observeFrame(6, std::nullopt, session);
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(AppDrivenMovementTest, BackwardCapturesArePinnedAndExactSeeksNeverKeptForLater)
{
    ready(-4);
    const auto first = settleLatest(true);
    EXPECT_EQ(view->appDrivenRequested.size(), 1u);
    scheduler.advance(0.25); // the clock at 5
    publishCaptured(first, 2, 5.5);
    EXPECT_NE(std::ranges::find(view->calls, "pinLease 2"), view->calls.end());
    ASSERT_EQ(provider->requests.size(), 2u); // completed: the next one went out

    // A frame still ahead of the clock would be kept for later, but not the
    // frame of an exact seek: it is given back and the request completes.
    takeCalls();
    const auto second = settleLatest(true, true);
    publishCaptured(second, 3, 4, true);
    EXPECT_NE(std::ranges::find(view->calls, "discard 3"), view->calls.end());
    EXPECT_EQ(std::ranges::find(view->calls, "retainLease 3"), view->calls.end());
    EXPECT_EQ(provider->requests.size(), 3u);

    takeCalls();
    const auto third = settleLatest(true);
    publishCaptured(third, 4, 4);
    EXPECT_NE(std::ranges::find(view->calls, "retainLease 4"), view->calls.end());

    // A publication for a request that is no longer in flight is given back.
    takeCalls();
    publishCaptured(first, 5, 5.5);
    EXPECT_EQ(takeCalls(), std::vector<std::string> { "discard 5" });
}

TEST_F(AppDrivenMovementTest, RejectedCapturesFailOnlyTheRequestProducingTheFrame)
{
    ready(-4);
    const auto capture = [&](const RecordingFrameProvider::Request& request) {
        return CausalFrameCapture {
            CausalFramePublicationProvenance::appDrivenMovement({ request.request.token, request.request.target }),
            evidence(request.request.target, true),
        };
    };
    movement->captureRejected(capture(provider->requests.back())); // still awaiting settlement
    EXPECT_TRUE(writes.size() == 1);
    const auto settled = settleLatest(true);
    movement->captureRejected(capture(settled));
    EXPECT_EQ(writes.back(), (PropertySet { { "pause", "yes" } }));
}

TEST_F(AppDrivenMovementTest, StaleResultsNeverCompleteARequest)
{
    ready(-4);
    auto& first = provider->requests.back();
    // Evidence of another target belongs to another request: the deadline ends this one.
    provider->answer(first, MPVSeekResult::settled(evidence(first.request.target + 1, true)));
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_TRUE(view->appDrivenRequested.empty());
    scheduler.advance(1);
    ASSERT_EQ(provider->requests.size(), 2u);

    // Evidence of an outdated decoder revision fails the request.
    const auto outdated = evidence(provider->requests.back().request.target, true);
    domain->invalidate();
    provider->answer(provider->requests.back(), MPVSeekResult::settled(outdated));
    EXPECT_EQ(writes.back(), (PropertySet { { "pause", "yes" } }));

    // A result after the previews were cancelled finds the slot idle.
    scheduler.advance(1);
    ASSERT_EQ(provider->requests.size(), 3u);
    movement->cancelPreviews();
    const auto written = writes.size();
    provider->answer(provider->requests.back(), MPVSeekResult::settled(evidence(provider->requests.back().request.target, true)));
    EXPECT_EQ(writes.size(), written);
    EXPECT_TRUE(view->appDrivenRequested.empty());
}

TEST_F(AppDrivenMovementTest, TheSoundReportsOwnershipOnlyForTheSessionThatStartedIt)
{
    ready(-4, 6, true, true);
    ASSERT_EQ(audio->calls, std::vector<std::string> { "start -4 at 6" });
    const auto report = audio->lastOwnershipChanged;
    report(true); // from the preview's own thread, as a main-thread task
    EXPECT_TRUE(ownership.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ownership, std::vector { true });

    movement->cancel(); // gives the sound back
    EXPECT_EQ(ownership, (std::vector { true, false }));
    report(true); // late, for a session that is gone
    QCoreApplication::processEvents();
    EXPECT_EQ(ownership, (std::vector { true, false }));
}

TEST_F(AppDrivenMovementTest, AResetForNewMediaLeavesTheHoldAndTheSoundToTheOwner)
{
    ready(-4, 6, true, true);
    takeCalls();
    movement->reset();
    EXPECT_FALSE(movement->isActive());
    EXPECT_EQ(view->owner, FramePresentationHoldOwner::logicalClock(token()));
    EXPECT_EQ(audio->calls.back(), "start -4 at 6"); // not invalidated
    EXPECT_TRUE(ownership.empty());

    movement->begin(token(), 6, -150, true, false, 60);
    movement->becomeReady(token(), -150);
    movement->reset();
    EXPECT_EQ(writes.back(), (PropertySet { { "af", "" } }));
}

TEST_F(AppDrivenMovementTest, DecodedPreviewsDrawFromTheScrubCacheBeforeAskingTheEngine)
{
    decodedInterval = 0.04;
    view->previews.push_back(CachedScrubPreviewResult::covered());
    view->drawn = 3;
    view->sampled[3] = 8; // the frame drawn, two seconds ahead of the clock
    movement->begin(token(), 6, -4, false, true, 60);
    movement->becomeReady(token(), -4);
    EXPECT_EQ(writes.back(), AppDrivenMovementProperties::reverseVideo());
    EXPECT_TRUE(provider->requests.empty());
    EXPECT_EQ(requestIDs, 0u); // no id spent

    // A miss starts a decode towards the target, paused and retirable: the
    // cache is asked again a frame later, not at the next update.
    scheduler.advance(0.5);
    movement->update();
    ASSERT_EQ(provider->requests.size(), 1u);
    EXPECT_EQ(provider->requests[0].strategy, Strategy::decodedPreview);
    EXPECT_TRUE(provider->requests[0].request.decode);
    const double target = provider->requests[0].request.target;
    EXPECT_LT(target, 6);
    EXPECT_GT(target, 4);
    EXPECT_NE(std::ranges::find(view->calls, "plan " + FakePositionOperationHost::number(target)), view->calls.end());
}

// Backward at -1 over 25 frames a second the clock leaves a frame every
// 40 ms, well before the next periodic update: the cache is looked at as it
// leaves, not sooner, and a covered target waits a frame.
TEST_F(AppDrivenMovementTest, ADecodedPreviewLooksAgainAsTheClockLeavesTheFrameDrawn)
{
    decodedInterval = 0.04;
    view->drawn = 3;
    view->sampled[3] = 6; // the clock's own frame
    movement->begin(token(), 6, -1, false, true, 60);
    movement->becomeReady(token(), -1);
    EXPECT_TRUE(view->cacheLookups.empty()) << "the frame drawn is the clock's";
    EXPECT_TRUE(provider->requests.empty());

    view->previews.push_back(CachedScrubPreviewResult::covered());
    scheduler.advance(0.005);
    ASSERT_EQ(view->cacheLookups.size(), 1u);
    EXPECT_LT(view->cacheLookups[0].target, 6);
    EXPECT_TRUE(provider->requests.empty()) << "a covered target asks the engine for nothing";

    scheduler.advance(0.02);
    EXPECT_EQ(view->cacheLookups.size(), 1u) << "a covered target waits a frame";
    scheduler.advance(0.03);
    ASSERT_EQ(view->cacheLookups.size(), 2u);
    ASSERT_EQ(provider->requests.size(), 1u) << "a miss asks for a decode";
    EXPECT_TRUE(provider->requests[0].request.decode);
}

} // namespace

namespace {

// The transport hands over into app-driven movement the way the controller
// wires it: the host's app destination begins the startup.
class AppDrivenTransportStartupTest : public AppDrivenMovementTest {
protected:
    AppDrivenTransportStartupTest()
    {
        host->during = [this](const std::string& line) {
            if (line.starts_with("beginApp")) {
                AppDrivenTransportStartup::begin(*transport->state().handoff(), false, 60, movement, commands,
                    transport, [] { return true; });
            }
        };
    }
    void request(const PlaybackTransportMode& mode)
    {
        transport->request(mode, { .position = 6, .origin = PlaybackTransportAnchor::Origin::logicalPosition }, false);
    }
    void prepare(std::size_t index, bool prepared)
    {
        commands.preparations.at(index).completion(prepared);
    }

    std::shared_ptr<RecordingTransportHost> host = std::make_shared<RecordingTransportHost>();
    std::shared_ptr<PlaybackTransportSession> transport
        = PlaybackTransportSession::create(host, PlaybackTransportMode::paused());
    FakePlaybackCommanding commands;
};

TEST_F(AppDrivenTransportStartupTest, PreparedEngineMakesTheMovementReadyAndCompletesTheHandoff)
{
    request(PlaybackTransportMode::logicalClock(-4));
    ASSERT_EQ(commands.preparations.size(), 1u);
    EXPECT_EQ(commands.preparations[0].anchor, 6);
    EXPECT_EQ(movement->phase(), AppDrivenMovement::Phase::preparing);
    EXPECT_EQ(transport->state().handoff()->phase(), PlaybackHandoffPhase::preparingDestination);

    // The rate changed while the engine was being prepared.
    request(PlaybackTransportMode::logicalClock(-8));
    prepare(0, true);
    EXPECT_TRUE(movement->isReady());
    EXPECT_EQ(movement->clock()->rate, -8);
    EXPECT_EQ(transport->state(), PlaybackTransportState::stable(PlaybackTransportMode::logicalClock(-8)));
    EXPECT_EQ(provider->requests.size(), 1u);
}

// The clock starts when the engine is ready: at +300 a preparation of 75 ms
// would otherwise put the first frame asked for 22.5 s into the media.
TEST_F(AppDrivenTransportStartupTest, TheClockStartsWithTheReadyEngineFromTheFrameShown)
{
    transport->request(PlaybackTransportMode::logicalClock(300),
        { .position = 0, .origin = PlaybackTransportAnchor::Origin::logicalPosition }, false);
    ASSERT_EQ(commands.preparations.size(), 1u);
    scheduler.advance(0.075);
    EXPECT_EQ(movement->currentLogicalPosition(), 0) << "a pause now lands on the frame shown";
    prepare(0, true);
    ASSERT_TRUE(movement->isReady());
    ASSERT_EQ(provider->requests.size(), 1u);
    EXPECT_EQ(provider->requests[0].request.target, 0);
    scheduler.advance(0.01);
    EXPECT_NEAR(*movement->currentLogicalPosition(), 3, 1e-9);
}

TEST_F(AppDrivenTransportStartupTest, FailedPreparationIsRetriedWhileTheHandoffIsCurrent)
{
    TraceCapture trace;
    request(PlaybackTransportMode::logicalClock(-4));
    prepare(0, false);
    EXPECT_EQ(movement->phase(), AppDrivenMovement::Phase::waitingToRetry);
    movement->cancelPreviews(); // keeps the retry
    scheduler.advance(0.99);
    EXPECT_EQ(commands.preparations.size(), 1u);
    scheduler.advance(0.01);
    ASSERT_EQ(commands.preparations.size(), 2u); // the handoff restarted under a new token
    EXPECT_NE(commands.preparations[1].generation, commands.preparations[0].generation);
    prepare(1, true);
    EXPECT_TRUE(movement->isReady());
    EXPECT_TRUE(transport->state().isStable());
    EXPECT_EQ(trace.stop({ "transport.applicationPreparationRetry" }).size(), 1u);
}

TEST_F(AppDrivenTransportStartupTest, StaleOrForeignHandoffsChangeNothing)
{
    TraceCapture trace;
    // The transport turned to the engine's clock while the engine was being
    // prepared for the logical one.
    request(PlaybackTransportMode::logicalClock(-4));
    request(PlaybackTransportMode::primaryClock(1));
    prepare(0, true);
    EXPECT_EQ(movement->phase(), AppDrivenMovement::Phase::preparing);

    // Only a handoff toward the logical clock starts anything.
    AppDrivenTransportStartup::begin(*transport->state().handoff(), false, 60, movement, commands, transport,
        [] { return true; });
    EXPECT_EQ(commands.preparations.size(), 1u);

    // After a cancel a late failure is neither traced nor retried.
    movement->cancel();
    prepare(0, false);
    scheduler.advance(2);
    EXPECT_FALSE(movement->isActive());
    EXPECT_EQ(commands.preparations.size(), 1u);
    EXPECT_TRUE(trace.stop({ "transport.applicationPreparationRetry" }).empty());
}

} // namespace
