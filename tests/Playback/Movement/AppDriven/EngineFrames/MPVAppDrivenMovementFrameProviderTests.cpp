// The frame provider over a command worker on the real engine, playing the
// generated 1280×720 counter clip.
#include "ForwardingMPVClientAPI.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Engine/Commands/Seeking/MPVSeekCommandArguments.hpp"
#include "Playback/Movement/AppDriven/EngineFrames/MPVAppDrivenMovementFrameProvider.hpp"
#include "Shared/DecimalText.hpp"
#include "TestMedia.hpp"
#include "WorkerOnEngine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Strategy = AppDrivenMovementFrameStrategy;
using Command = std::vector<std::string>;
using test::TestMedia;

// The command name is shared by the dialect that announces it, the override that translates it and
// the helper that builds the expected command.
constexpr const char* pressSeek = "orvan-press-seek";

// The stock engine has none of the framework's seeks that may be retired for
// a newer target. This one takes the framework's press seek, which the worker
// sends only for such a seek, as the stock exact seek, and keeps every
// command the private clients send.
class EngineWithPressSeek final : public test::ForwardingMPVClientAPI {
public:
    explicit EngineWithPressSeek(mpv_handle* core)
        : core_(core)
    {
    }

    // Commands on the core handle pass through unrecorded, so only those of other clients reach
    // the list. The lock covers just the list and is released before the call into the engine. The
    // press seek is recorded as it was sent, before it is translated, so a test can tell it from
    // an ordinary exact seek.
    int commandAsync(mpv_handle* h, std::uint64_t id, const std::vector<std::string>& a) override
    {
        if (h == core_)
            return real().commandAsync(h, id, a);
        {
            std::lock_guard guard(lock_);
            sent_.push_back(a);
        }
        if (a.size() == 2 && a[0] == pressSeek)
            return real().commandAsync(h, id, { "seek", a[1], "absolute+exact" });
        return real().commandAsync(h, id, a);
    }

    // Taking the list also empties it, so each check sees only the commands sent since the last
    // one.
    std::vector<Command> takeSent()
    {
        std::lock_guard guard(lock_);
        return std::exchange(sent_, {});
    }

    // The engine's own facts, with the press seek.
    static MPVEngineDialect dialect(MPVClientAPI& api, mpv_handle* core)
    {
        auto facts = MPVEngineFacts::read(api, core);
        // The count leaves out the command name: one argument here matches the two elements that
        // commandAsync looks for.
        facts.commandArgumentCounts.emplace(pressSeek, 1);
        return MPVEngineDialect(std::move(facts));
    }

private:
    mpv_handle* core_;
    std::mutex lock_;
    std::vector<Command> sent_;
};

// Keeps the decoder queue busy until released, so that everything asked of
// the worker meanwhile is decided before any of it runs.
class HeldDecoderQueue final {
public:
    explicit HeldDecoderQueue(MPVDecoderExecutionDomain& domain)
    {
        // The task waits on a shared future, which can be copied along with the lambda. Work
        // queued after it cannot start until release is called.
        domain.queue().async([released = release_.get_future().share()] { released.wait(); });
    }
    // Releasing here as well keeps the queue from staying blocked when a failed assertion leaves
    // the test early. The flag is needed because setting a promise twice throws.
    ~HeldDecoderQueue() { release(); }
    void release()
    {
        if (!released_)
            release_.set_value();
        released_ = true;
    }

private:
    std::promise<void> release_;
    bool released_ = false;
};

// How a request's completion came.
struct Delivery {
    int calls = 0;
    bool duringRequest = false;
    bool offMainThread = false;
    std::optional<MPVSeekResult> result;
    // Set only while request() is inside the provider's call. The completion copies it into
    // duringRequest, which tells an immediate answer from one on a later turn.
    bool requesting = false;
};

class AppDrivenFrameProviderOnEngine : public WorkerOnEngine {
protected:
    void SetUp() override
    {
        ASSERT_NE(engine.handle(), nullptr);
        // This worker sends through the recorder and replaces the fixture's own before the
        // provider is made, since the provider is handed the worker at construction.
        worker = MPVPlaybackCommandWorker::create(domain, { .api = &recorder, .supportsRevocableSeeks = false });
        commands->attach(engine.handle(), engine.dialect());
        // The worker gets the dialect with the press seek added, while the other command worker
        // keeps the engine's plain one.
        worker->attach(engine.handle(), EngineWithPressSeek::dialect(engine.api(), engine.handle()));
        ASSERT_TRUE(engine.load(TestMedia::counter720p()));
        provider = std::make_unique<MPVAppDrivenMovementFrameProvider>(worker);
    }

    std::shared_ptr<Delivery> request(Strategy strategy, double target, std::uint64_t requestID,
        bool pausesEngine = true)
    {
        // The completion shares ownership of the record, so it can still write to it if it arrives
        // after the test has let go of its copy.
        auto delivery = std::make_shared<Delivery>();
        delivery->requesting = true;
        const AppDrivenMovementFrameRequest frame {
            .token = PreviewOperationToken(MediaSessionID(Uuid::random()), TransportGeneration(1), PreviewGeneration(requestID)),
            .target = target,
        };
        provider->request(frame, strategy, requestID, pausesEngine, [delivery](MPVSeekResult result) {
            delivery->calls += 1;
            // Both flags accumulate, so a good second call cannot hide that an earlier one came
            // too soon or on the wrong thread.
            delivery->duringRequest |= delivery->requesting;
            delivery->offMainThread |= !MainThread::isCurrent();
            delivery->result = result;
        });
        delivery->requesting = false;
        return delivery;
    }

    // Waits for the completion, then lets anything still queued run, so that
    // a second call would show.
    MPVSeekResult awaitOnce(const Delivery& delivery)
    {
        EXPECT_TRUE(test::runMainUntil([&] { return delivery.result.has_value(); }));
        test::drain(*domain);
        test::drain(*domain);
        EXPECT_EQ(delivery.calls, 1);
        EXPECT_FALSE(delivery.duringRequest);
        EXPECT_FALSE(delivery.offMainThread);
        // After a timeout there is no result to return. The failed value lets the caller's own
        // checks report that instead of reading an empty optional.
        return delivery.result.value_or(MPVSeekResult::failed());
    }

    void setPaused(bool paused)
    {
        // The pause is set on the engine's own handle, past the recorder and the worker, so it
        // leaves no trace in the recorded commands.
        ASSERT_EQ(engine.api().setPropertyString(engine.handle(), "pause", paused ? "yes" : "no"), 0);
    }

    EngineWithPressSeek recorder { engine.handle() };
    std::unique_ptr<MPVAppDrivenMovementFrameProvider> provider;
};

Command keyframeSeek(double target) { return { "seek", DecimalText::shortest(target), "absolute+keyframes" }; }
Command exactSeek(double target) { return { "seek", DecimalText::shortest(target), "absolute+exact" }; }
Command retirableSeek(double target) { return { pressSeek, DecimalText::shortest(target) }; }
// A paused exact seek aims at the picture whose interval holds its target.
Command pictureHoldingSeek(double target)
{
    return exactSeek(MPVSeekCommandArguments::pictureHoldingTarget(target, 1.0 / TestMedia::frameRate));
}

TEST_F(AppDrivenFrameProviderOnEngine, EachEngineStrategyIssuesItsOneSeekAndCompletesOnceOnALaterTurn)
{
    struct Case {
        Strategy strategy;
        bool pausesEngine;
        Command (*seek)(double);
        bool leavesEnginePaused;
    };
    // The pausing argument alone decides the final state, except for a decoded preview, which
    // leaves the engine paused either way. It also changes the exact seek: paused, the command
    // carries the adjusted target, while playing it carries the target as given.
    const Case cases[] = {
        { Strategy::keyframeSeek, true, keyframeSeek, true },
        { Strategy::keyframeSeek, false, keyframeSeek, false },
        { Strategy::forwardFragment, true, keyframeSeek, true },
        { Strategy::forwardFragment, false, keyframeSeek, false },
        { Strategy::exactSeek, true, pictureHoldingSeek, true },
        { Strategy::exactSeek, false, exactSeek, false },
        { Strategy::decodedPreview, false, retirableSeek, true },
        { Strategy::decodedPreview, true, retirableSeek, true },
    };
    std::uint64_t requestID = 40;
    double target = 1.5;
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::Message() << "strategy " << static_cast<int>(entry.strategy) << ", pausesEngine "
                                        << entry.pausesEngine);
        // The engine starts in the opposite pause state, so the state found afterwards must come
        // from the request and cannot be left over.
        setPaused(!entry.leavesEnginePaused);
        recorder.takeSent();
        const bool accurate = entry.seek != keyframeSeek;
        const auto result = awaitOnce(*request(entry.strategy, target, ++requestID, entry.pausesEngine));

        ASSERT_EQ(result.kind(), MPVSeekResult::Kind::settled);
        const auto evidence = result.evidence();
        ASSERT_TRUE(evidence.has_value());
        // The evidence names the target that was asked for, even where the command sent to the
        // engine carried an adjusted one.
        EXPECT_EQ(evidence->target(), target);
        EXPECT_EQ(evidence->accurate(), accurate);
        EXPECT_EQ(evidence->paused, entry.leavesEnginePaused);
        EXPECT_EQ(property("pause"), std::optional<std::string>(entry.leavesEnginePaused ? "yes" : "no"));
        const auto sent = recorder.takeSent();
        ASSERT_FALSE(sent.empty());
        // Only the first command is compared; others may follow it.
        EXPECT_EQ(sent.front(), entry.seek(target));
        EXPECT_TRUE(worker->operation(requestID).has_value()) << "the request id is the worker's generation";
        // A new target for each case keeps evidence of the previous seek from passing for this
        // one. The eight targets run from 1.5 to 6.75.
        target += 0.75;
    }
}

TEST_F(AppDrivenFrameProviderOnEngine, StrategiesWithoutASeekFailAtOnceAndLeaveTheRequestInFlight)
{
    // With the queue held, the seek to 4.5 is still waiting when the three refused strategies are
    // asked for, so a refusal that disturbed it would show in its result.
    HeldDecoderQueue held(*domain);
    const auto inFlight = request(Strategy::keyframeSeek, 4.5, 7);
    std::vector<std::shared_ptr<Delivery>> refused;
    for (const auto strategy : { Strategy::retainedCandidate, Strategy::wait, Strategy::drop }) {
        const auto& delivery = refused.emplace_back(request(strategy, 8.0, 8));
        // A refusal is answered inside the request call itself, unlike a seek, so these checks
        // need no waiting.
        EXPECT_EQ(delivery->calls, 1) << static_cast<int>(strategy);
        EXPECT_TRUE(delivery->duringRequest) << static_cast<int>(strategy);
        ASSERT_TRUE(delivery->result.has_value());
        EXPECT_EQ(delivery->result->kind(), MPVSeekResult::Kind::failed);
    }
    held.release();

    EXPECT_EQ(awaitOnce(*inFlight).kind(), MPVSeekResult::Kind::settled);
    // The list holds one seek, so the refused requests sent nothing.
    EXPECT_EQ(recorder.takeSent(), std::vector<Command> { keyframeSeek(4.5) });
    for (const auto& delivery : refused)
        EXPECT_EQ(delivery->calls, 1);
}

TEST_F(AppDrivenFrameProviderOnEngine, ANewRequestSupersedesTheOneInFlight)
{
    // Both requests are made before any queued work runs. The first must therefore fail because it
    // was replaced, and not because its seek happened to be slow.
    HeldDecoderQueue held(*domain);
    const auto first = request(Strategy::exactSeek, 2.0, 1);
    const auto second = request(Strategy::exactSeek, 6.0, 2);
    held.release();

    EXPECT_EQ(awaitOnce(*first).kind(), MPVSeekResult::Kind::failed);
    const auto settled = awaitOnce(*second).evidence();
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled->target(), 6.0);
    // The picture is checked as well as the evidence: at 6 s the counter shows six times the frame
    // rate.
    EXPECT_EQ(shownFrame(), 6 * TestMedia::frameRate);
    EXPECT_FALSE(worker->operation(1).has_value());
    EXPECT_TRUE(worker->operation(2).has_value());
}

TEST_F(AppDrivenFrameProviderOnEngine, CancelEndsOnlyTheRequestInFlight)
{
    HeldDecoderQueue heldForAnother(*domain);
    const auto kept = request(Strategy::exactSeek, 3.0, 5);
    // Request 5 is in flight, so cancelling 4 must do nothing and 5 still settles.
    provider->cancel(4);
    heldForAnother.release();
    EXPECT_EQ(awaitOnce(*kept).kind(), MPVSeekResult::Kind::settled);

    // A second hold is needed because the first has been released. It keeps request 6 waiting
    // until it has been cancelled.
    HeldDecoderQueue heldForItself(*domain);
    const auto cancelled = request(Strategy::exactSeek, 7.0, 6);
    provider->cancel(6);
    heldForItself.release();
    EXPECT_EQ(awaitOnce(*cancelled).kind(), MPVSeekResult::Kind::failed);
    EXPECT_FALSE(worker->operation(6).has_value());
    // The picture is still that of the earlier request at 3 s, so the cancelled seek to 7 s never
    // reached the screen.
    EXPECT_EQ(shownFrame(), 3 * TestMedia::frameRate);
}

} // namespace
} // namespace orvan
