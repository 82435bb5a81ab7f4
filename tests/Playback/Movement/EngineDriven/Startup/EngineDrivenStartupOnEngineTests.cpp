// An engine-driven start end to end: the real engine on the generated clip,
// the real command worker restoring ordinary playback, and the real frame
// pipeline and main video view (llvmpipe under Xvfb) holding the paused
// picture until a frame of the moving engine is published.
#include "DecoderTestSupport.hpp"
#include "Platform/Threads/Clock.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartup.hpp"
#include "Rendering/Pipeline/Backend/MPVOpenGLRenderContext.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"
#include "Shared/DecimalText.hpp"

#include "LiveViewRenderContext.hpp"
#include "LoadedPlaybackCore.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <mpv/render.h>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

// The engine controller reduced to what a start needs: the engine's
// properties, the movement, the view and the movement command worker.
class EngineStartupHost final : public EngineDrivenStartupHost {
public:
    // Members are initialised in declaration order, so worker is already filled when movement is
    // built. The movement takes this->worker because the parameter of the same name has been moved
    // from by then and is empty. Keep worker declared before movement.
    EngineStartupHost(TestEngine& engine, std::shared_ptr<MPVPlaybackCommandWorker> worker, MainViewPresentation& view)
        : engine(engine)
        , worker(std::move(worker))
        , view(view)
        , movement(this->worker)
    {
    }

    // The generation is raised before it is used, so the first token carries generation 1 and a
    // later one always outranks an earlier one within this host's session.
    TransportOperationToken engineStartupTakeToken() override
    {
        return TransportOperationToken(session, TransportGeneration(++generation));
    }
    EngineDrivenMovement& engineStartupMovement() override { return movement; }
    // The first confirmation makes the transport stable, and nothing here clears the list, so it
    // stays stable for the rest of the test.
    bool engineStartupHasStableTransport() const override { return !confirmations.empty(); }
    std::optional<std::string> engineStartupDecoderConfiguration() const override
    {
        return engine.api().getPropertyString(engine.handle(), "hwdec");
    }
    bool engineStartupCanHoldCurrentFrame() const override { return true; }
    MainViewPresentation* engineStartupRenderView() override { return &view; }
    MPVPlaybackCommanding& engineStartupCommands() override { return *worker; }
    // Refusing the continuation means a start here cannot simply play on; the engine has to be
    // restored first. The trace check at the end of the test relies on this when it expects a
    // fresh establishment.
    bool engineStartupConsumeContinuation(double, const std::optional<std::string>&) override { return false; }
    void engineStartupInvalidatePipeline() override { movement.invalidatePipeline(); }
    void engineStartupSetDirectionForward() override { set("play-direction", "forward"); }
    void engineStartupSetSpeed(double rate) override { set("speed", DecimalText::shortest(rate)); }
    void engineStartupSetPaused(bool paused) override { set("pause", paused ? "yes" : "no"); }
    void engineStartupPreparationBegan(const TransportOperationToken&) override { phases.push_back("began"); }
    void engineStartupPreparationFailed(const TransportOperationToken&) override { phases.push_back("failed"); }
    void engineStartupAwaitingEvidence(const TransportOperationToken&) override { phases.push_back("awaiting"); }
    std::optional<double> engineStartupLatestTransportRate() const override { return std::nullopt; }
    // The speed is read back from the engine and handed over beside the rate that was confirmed;
    // if the read fails it stays NaN. The movement accepts the confirmation before it is appended
    // to the list, so once the transport counts as stable the movement already has a confirmed
    // clock to feed.
    void engineStartupConfirmed(const EngineDrivenMovementConfirmation& confirmation) override
    {
        double speed = std::nan("");
        engine.api().getPropertyDouble(engine.handle(), "speed", &speed);
        movement.acceptConfirmation(confirmation, confirmation.rate, speed, TestMedia::frameRate,
            EngineDrivenPresentationClock::targetLag(10, 1280));
        confirmations.push_back(confirmation);
    }

    void set(const std::string& name, const std::string& value)
    {
        engine.api().setPropertyString(engine.handle(), name, value);
    }

    TestEngine& engine;
    std::shared_ptr<MPVPlaybackCommandWorker> worker;
    MainViewPresentation& view;
    EngineDrivenMovement movement;
    MediaSessionID session { Uuid::random() };
    std::uint64_t generation = 0;
    // The preparation callbacks in the order they arrived. The last entry also tells the waiting
    // test whether the start has failed.
    std::vector<std::string> phases;
    std::vector<EngineDrivenMovementConfirmation> confirmations;
};

class EngineDrivenStartupOnEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.handle());
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        // The render context is attached before the clip is loaded, because with vo=libmpv the
        // engine can show video only through such a context.
        ASSERT_TRUE(renderContext.attach(engine.handle(), view, domain));
        worker->attach(engine.handle(), engine.dialect());
        // Frames published without a token belong to no start and are dropped here. For the
        // others, position and pause state are read at the moment of publication, so they describe
        // the engine as the frame appears. A failed position read is passed on as no position
        // rather than as NaN.
        view.onFramePublished = [this](std::uint64_t serial, std::optional<TransportOperationToken> token) {
            if (!token) {
                return;
            }
            double position = std::nan("");
            bool paused = false;
            const bool read = engine.api().getPropertyDouble(engine.handle(), "time-pos", &position) >= 0;
            engine.api().getPropertyFlag(engine.handle(), "pause", &paused);
            startup->publicationObserved(serial, *token, read ? std::optional(position) : std::nullopt, paused,
                SystemClock::shared().now());
        };

        // Pausing before the load keeps the engine standing at the start position of 6 seconds,
        // which is the anchor the handoff uses later.
        ASSERT_EQ(engine.api().setPropertyString(engine.handle(), "pause", "yes"), 0);
        ASSERT_TRUE(engine.load(TestMedia::counter720p(), "start=6"));
        // Waiting for a drawn publication gives the start a picture to hold and a serial to serve
        // as its baseline. Without it the test could begin on an empty view.
        ASSERT_TRUE(runMainUntil([&] { return view.framePipeline()->traceSnapshot().drawnPublicationSerial.has_value(); }, 30));
    }

    // The order matters: the engine is paused, the worker is drained so that no command is still
    // running, and then the render context goes. libmpv needs its render context gone before the
    // core is destroyed, so this happens while the engine member is still alive.
    void TearDown() override
    {
        engine.api().setPropertyString(engine.handle(), "pause", "yes");
        worker->detachAndWait();
        renderContext.detach();
    }

    // One polled engine sample, as the playback's refresh hands it on.
    void sampleEngine()
    {
        double position = std::nan("");
        bool paused = false;
        // While the engine has no position there is nothing to observe, so the whole sample is
        // skipped instead of passing NaN on.
        if (engine.api().getPropertyDouble(engine.handle(), "time-pos", &position) < 0) {
            return;
        }
        engine.api().getPropertyFlag(engine.handle(), "pause", &paused);
        const double now = SystemClock::shared().now();
        // The startup sees the sample first. If that confirms the start, the stable transport
        // check below is already true and the same sample goes on to the movement's clock.
        startup->positionObserved(position, paused, std::nullopt, now);
        if (!paused && host->engineStartupHasStableTransport()) {
            host->movement.observePresentation(position, 1, now, true, TestMedia::frameRate,
                EngineDrivenPresentationClock::targetLag(10, 1280), std::nullopt);
        }
    }

    // Declared first and so destroyed last: the domain, worker, view and startup below are all
    // gone before the engine is.
    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine.api());
    std::shared_ptr<MPVPlaybackCommandWorker> worker
        = MPVPlaybackCommandWorker::create(domain, { .api = &engine.api() });
    MPVRenderView view;
    LiveViewRenderContext renderContext;
    MPVRenderViewMainPresentation presentation { view };
    std::shared_ptr<EngineStartupHost> host = std::make_shared<EngineStartupHost>(engine, worker, presentation);
    std::shared_ptr<EngineDrivenStartup> startup = std::make_shared<EngineDrivenStartup>(host, test::loadedVideoCore());
};

TEST_F(EngineDrivenStartupOnEngine, ARestoredStartIsConfirmedByAMovingFrameAndThePlayheadFollows)
{
    // The capture has to be running before the handoff, since the choice of establishment is
    // traced while the start begins.
    TraceCapture trace;
    const auto token = host->engineStartupTakeToken();
    const PlaybackHandoff handoff(token, PlaybackTransportMode::paused(), PlaybackTransportMode::primaryClock(1),
        PlaybackTransportAnchor { .position = 6 }, PlaybackHandoffPhase::relinquishingSource);
    startup->beginHandoff(handoff, { .canHoldCurrentFrame = true }, false);
    // The hold is in place as soon as beginHandoff returns, before the restoration has had any
    // answer, so the paused picture stays up during the seek.
    EXPECT_EQ(presentation.presentationHoldOwner(), FramePresentationHoldOwner::engineDrivenTransition(token));

    // A failed preparation ends the wait as well. The phase check below then reports it at once
    // instead of the test sitting out the full 60 seconds.
    ASSERT_TRUE(runMainUntil(
        [&] {
            sampleEngine();
            return !host->confirmations.empty() || (!host->phases.empty() && host->phases.back() == "failed");
        },
        60))
        << "no confirmation";
    EXPECT_EQ(host->phases, (std::vector<std::string> { "began", "awaiting" }));
    ASSERT_EQ(host->confirmations.size(), 1u);
    const auto& confirmation = host->confirmations[0];
    EXPECT_GT(confirmation.enginePosition, 6);
    // Both serials are optional, so they are asserted before being dereferenced. A video start
    // must name the frame that confirmed it, and that frame has to be newer than the one on screen
    // when the baseline was taken.
    ASSERT_TRUE(confirmation.publicationSerial && confirmation.publicationBaseline);
    EXPECT_GT(*confirmation.publicationSerial, *confirmation.publicationBaseline);
    EXPECT_EQ(host->movement.pipelineLineageID(), 1u);
    EXPECT_EQ(presentation.presentationHoldOwner(), std::nullopt) << "the moving frame is revealed";

    // The projected playhead of the running engine never goes back. What is
    // drawn is not reported to the clock, so its floor cannot hide a clock
    // that runs back; rounding is all it may lose.
    double drawn = 0;
    // The largest step backwards seen so far. If 6.50 was drawn and the next position is 6.49, it
    // becomes 0.01; a next position of 6.52 gives -0.02 and leaves it alone. The first pass
    // compares against 0 and so cannot count as a step back.
    double recession = 0;
    const double until = SystemClock::shared().now() + 1;
    ASSERT_TRUE(runMainUntil(
        [&] {
            sampleEngine();
            const double now = SystemClock::shared().now();
            // The snapshot is dereferenced without a check because the confirmation accepted
            // earlier has given the clock one.
            const double next = host->movement.presentationClock().snapshot()->positionAt(now, 1, 10);
            recession = std::max(recession, drawn - next);
            drawn = next;
            return now > until;
        },
        30));
    EXPECT_LE(recession, 1e-9);
    EXPECT_GT(drawn, confirmation.enginePosition);
    // The samples taken during that second must also have moved the confirmed progress on, not
    // just the projected clock.
    EXPECT_GT(host->movement.confirmedProgress()->position, confirmation.enginePosition);

    // A single record shows that the start was selected once and was not silently begun again.
    const auto selected = trace.stop({ "transport.engineStartupSelected" });
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].payload.at("establishment"), PlaybackTraceValue("fresh"));
}

} // namespace
} // namespace orvan
