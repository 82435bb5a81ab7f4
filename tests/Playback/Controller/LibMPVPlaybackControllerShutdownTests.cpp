// An engine that stops answering cannot hold the program: shutdown and the
// reads the main thread needs now end within the wait limit, and the engine
// is left to itself from then on.
#include "Platform/Threads/Queues/BoundedWork.hpp"
#include "Playback/Controller/Observation/PlaybackObservationPublisher.hpp"
#include "Playback/Controller/Transport/PlaybackTransportExecutor.hpp"

#include "ControllerFixtures.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// A controller on a scripted engine whose named call blocks until released.
class ControllerOnHeldUpEngine : public ::testing::Test {
protected:
    ControllerOnHeldUpEngine()
    {
        engine.setCreationFails(true);
        controller = LibMPVPlaybackController::create(view, nullptr, domain, {},
            { .api = &engine, .scheduler = &scheduler, .engineWaitLimit = 0.2 });
        attachScriptedEngine(*controller, engine.core());
    }

    ~ControllerOnHeldUpEngine() override
    {
        release.set_value();
        // Nothing may still use the scripted engine once it is gone.
        EXPECT_TRUE(BoundedWork::waitForOverrunWork(30));
        controller->shutdown();
        drain(*domain);
    }

    // From now on the call blocks, on whichever thread makes it.
    void holdUp(const std::string& function, const std::string& property = {})
    {
        engine.setCallObserver([this, function, property, released = release.get_future().share()](
                                   const FakeMPVClientAPI::Call& call) {
            if (call.function == function && (property.empty() || call.arguments.front() == property)) {
                held = true;
                released.wait();
            }
        });
    }

    std::size_t callsOf(const std::string& function) { return engine.calls(function).size(); }

    FakeMPVClientAPI engine;
    ManualScheduler scheduler;
    MPVRenderView view;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine);
    std::shared_ptr<LibMPVPlaybackController> controller;
    std::promise<void> release;
    std::atomic<bool> held = false;
};

TEST_F(ControllerOnHeldUpEngine, ShutdownReturnsWhileTheEnginesDestructionHangs)
{
    holdUp("terminateDestroy");
    controller->shutdown();
    EXPECT_TRUE(held);
    EXPECT_EQ(callsOf("terminateDestroy"), 1u);
    EXPECT_FALSE(controller->engineHandle());
    EXPECT_GE(BoundedWork::overrunWorkCount(), 1u) << "the destruction ended after all";
}

// A reading of the engine's state stuck on the decoder queue: the workers
// cannot let go of the engine in time, so it is stopped and left, never
// destroyed under the read.
TEST_F(ControllerOnHeldUpEngine, ShutdownReturnsWhileAReadOnTheDecoderQueueHangs)
{
    controller->mediaLoadSequence().adoptLoadedFile(TestMedia::counter720p(), 3, MediaKind::video);
    engine.setProperty("time-pos", 3.0);
    holdUp("getPropertyDouble", "time-pos");
    controller->observationPublisher().requestPlaybackObservation(false);
    ASSERT_TRUE(runMainUntil([&] { return held.load(); }, 30));

    controller->shutdown();
    EXPECT_FALSE(controller->engineHandle());
    EXPECT_EQ(callsOf("terminateDestroy"), 0u);
    EXPECT_EQ(engine.transcript({ "commandAsync" }), std::vector<std::string> { "commandAsync stop" });
}

// The reads the main thread makes at once (here the decoder configuration a
// start of playback takes) answer none when the engine does not answer in
// time, and the next ones answer none at once while it is still held up.
TEST_F(ControllerOnHeldUpEngine, AReadOnTheMainThreadAnswersNoneWithinTheLimit)
{
    engine.setProperty("hwdec", std::string("no"));
    EXPECT_EQ(controller->transportExecutor().engineStartupDecoderConfiguration(), "no");
    holdUp("getPropertyString", "hwdec");
    EXPECT_EQ(controller->transportExecutor().engineStartupDecoderConfiguration(), std::nullopt);
    EXPECT_TRUE(held);
    const auto reads = callsOf("getPropertyString");
    EXPECT_EQ(controller->transportExecutor().engineStartupDecoderConfiguration(), std::nullopt);
    EXPECT_EQ(callsOf("getPropertyString"), reads) << "asked a held-up engine again";

    controller->shutdown();
    EXPECT_EQ(callsOf("terminateDestroy"), 0u);
}

} // namespace
} // namespace orvan
