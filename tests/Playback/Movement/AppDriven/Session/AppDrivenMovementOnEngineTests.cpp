// App-driven movement end to end: the real engine on the generated clip, the
// real frame provider and command workers, the transport handing over into
// the movement, and the real frame pipeline and main video view (llvmpipe
// under Xvfb). What the movement shows is read back from the drawn pixels.
#include "DecoderTestSupport.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Movement/AppDriven/EngineFrames/MPVAppDrivenMovementFrameProvider.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenTransportStartup.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

#include "DrawnFrameCode.hpp"
#include "LiveViewRenderContext.hpp"
#include "RecordingTransportHost.hpp"
#include "TestEngine.hpp"
#include "TestMedia.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

constexpr double clipDuration = 10; // the 720p counter clip

class AppDrivenMovementOnEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.handle());
        ASSERT_TRUE(view.framePipeline()) << "no OpenGL";
        // The frames are read back from the widget at each of its draws.
        view.setSurfaceAllowed(false);
        // With the libmpv video output, frames are drawn through a render context, so it is
        // attached before a test loads the clip.
        ASSERT_TRUE(renderContext.attach(engine.handle(), view, domain));
        frameCommands->attach(engine.handle(), engine.dialect());
        propertyWrites->attach(engine.handle(), engine.dialect());

        // The controller's routing of the view's frames.
        view.onFramePublished = [this](std::uint64_t serial, std::optional<TransportOperationToken> token) {
            double position = std::nan("");
            const bool read = engine.api().getPropertyDouble(engine.handle(), "time-pos", &position) >= 0;
            movement->observeFrame(serial, read ? std::optional(position) : std::nullopt, token);
        };
        // Frames captured for the movement's own requests take their position from the settled
        // evidence, not from a new reading of the engine.
        view.onAppDrivenMovementFramePublished = [this](std::uint64_t serial,
                                                     const AppDrivenMovementPublicationProvenance& provenance,
                                                     const MPVDecoderFrameEvidence& evidence) {
            movement->appDrivenMovementFramePublished(serial, provenance, evidence.settledEnginePosition, evidence);
        };
        view.onMainFrameDrawn = [this](std::uint64_t serial) {
            // The serial is stored for track(), which polls it to see when there is a new picture
            // to read.
            drawnSerial = serial;
            movement->frameDrawn(serial);
        };
        view.onCaptureRejected = [this](const CausalFrameCapture& capture) { movement->captureRejected(capture); };
        // The transport's call to start its app destination is caught here by the text of the
        // recorded line. The handoff must exist at that moment, as it is read without a check.
        host->during = [this](const std::string& line) {
            if (line.starts_with("beginApp")) {
                AppDrivenTransportStartup::begin(*transport->state().handoff(), false, clipDuration, movement,
                    *frameCommands, transport, [] { return true; });
            }
        };

        // The pause is set before any file is loaded, so the clip opens on a still frame.
        ASSERT_EQ(engine.api().setPropertyString(engine.handle(), "pause", "yes"), 0);
    }

    // The order matters. The movement is cancelled while the workers are still attached, so they
    // can still take what it writes on ending. The workers are then detached and waited for, and
    // the render context goes last.
    void TearDown() override
    {
        movement->cancel();
        engine.api().setPropertyString(engine.handle(), "pause", "yes");
        frameCommands->detachAndWait();
        propertyWrites->detachAndWait();
        renderContext.detach();
    }

    void loadPausedAt(double position)
    {
        ASSERT_TRUE(engine.load(TestMedia::counter720p(), "start=" + std::to_string(position)));
        // The number drawn in the picture is awaited, not an engine event, so the test starts only
        // once the frame has gone through the whole pipeline. At 6 s that number is six times the
        // frame rate.
        ASSERT_TRUE(runMainUntil([&] { return shownFrame() == std::lround(position * TestMedia::frameRate); }, 30))
            << "the paused frame at " << position;
    }

    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }

    // Tracks at the rate for that long, refreshing the movement every 0.1 s
    // as the controller does, and returns every distinct frame drawn.
    std::vector<int> track(double rate, double seconds, double from)
    {
        // The request only starts the handover. The movement is prepared through the host's hook
        // while the loop below keeps the main thread running.
        transport->request(PlaybackTransportMode::logicalClock(rate),
            { .position = from, .origin = PlaybackTransportAnchor::Origin::logicalPosition }, false);
        std::vector<int> shown;
        double nextRefresh = 0;
        std::uint64_t sampledSerial = 0;
        bool started = false;
        double until = 0;
        runMainUntil(
            [&] {
                const double now = SystemClock::shared().now();
                // The measured time begins when the transport becomes stable, so a slow
                // preparation does not shorten the tracking.
                if (!started && transport->state().isStable()) {
                    started = true;
                    until = now + seconds;
                }
                if (now >= nextRefresh) {
                    nextRefresh = now + 0.1;
                    movement->update();
                }
                // The sampled serial starts at 0, so the picture already on screen when tracking
                // begins can be the first entry. A frame is read back only after a new draw.
                if (started && drawnSerial != sampledSerial) {
                    sampledSerial = drawnSerial;
                    const int frame = shownFrame();
                    // Only repeats in a row are dropped. A frame that comes back later is listed
                    // again, which lets the tests notice a picture shown out of order.
                    if (shown.empty() || shown.back() != frame) {
                        shown.push_back(frame);
                    }
                }
                return started && now >= until;
            },
            seconds + 30);
        EXPECT_TRUE(started) << "the movement never became ready";
        return shown;
    }

    TestEngine engine { { { "vo", "libmpv" }, { "video-timing-offset", "0" } } };
    std::shared_ptr<MPVDecoderExecutionDomain> domain = MPVDecoderExecutionDomain::create(engine.api());
    // The workers, the view and the presentation are declared above the movement because its
    // initialiser hands them over. Moving it up would pass on members that are not yet built.
    std::shared_ptr<MPVPlaybackCommandWorker> frameCommands
        = MPVPlaybackCommandWorker::create(domain, { .api = &engine.api() });
    std::shared_ptr<MPVCommandWorker> propertyWrites = MPVCommandWorker::create(domain, { .api = &engine.api() });
    MPVRenderView view;
    LiveViewRenderContext renderContext;
    std::shared_ptr<MPVRenderViewMainPresentation> presentation = std::make_shared<MPVRenderViewMainPresentation>(view);
    std::uint64_t drawnSerial = 0;
    std::uint64_t requestIDs = 0;
    std::uint64_t previewGenerations = 0;
    std::shared_ptr<AppDrivenMovement> movement = AppDrivenMovement::create({
        .renderView = presentation,
        .engine = AppDrivenMovement::EngineProperties::commandWorker(propertyWrites),
        .frameProvider = std::make_shared<MPVAppDrivenMovementFrameProvider>(frameCommands),
        .takeRequestID = [this] { return std::optional(++requestIDs); },
        .takePreviewGeneration = [this] { return std::optional(PreviewGeneration(++previewGenerations)); },
    });
    std::shared_ptr<RecordingTransportHost> host = std::make_shared<RecordingTransportHost>();
    std::shared_ptr<PlaybackTransportSession> transport
        = PlaybackTransportSession::create(host, PlaybackTransportMode::paused());
};

TEST_F(AppDrivenMovementOnEngine, ReverseTrackingShowsEarlierAndEarlierFrames)
{
    loadPausedAt(6);
    // Three seconds at -1 from 6 s lead to about 3 s. The check on the last frame allows one
    // second either way, while the order of the frames is strict.
    const auto shown = track(-1, 3, 6);
    ASSERT_GE(shown.size(), 3u);
    for (std::size_t index = 1; index < shown.size(); ++index) {
        EXPECT_LT(shown[index], shown[index - 1]) << "frame " << index;
    }
    const double last = shown.back() / TestMedia::frameRate;
    EXPECT_LE(std::fabs(last - 3), 1) << "ended at " << last;
    RecordProperty("framesShown", int(shown.size()));
}

TEST_F(AppDrivenMovementOnEngine, FastForwardTrackingShowsFramesInOrder)
{
    loadPausedAt(0);
    // At rate 16 one second covers more than the 10 s clip, so the clock can reach the end while
    // tracking. The checks ask for at least five pictures and an advance of more than 100 frames,
    // not for an exact last frame.
    const auto shown = track(16, 1, 0);
    EXPECT_GE(shown.size(), 5u);
    // A publication's position is the engine's reading taken after it; the
    // keyframe a fragment's seek lands on can be read at the seek's target
    // and shown once out of order, never by more than a keyframe interval.
    int backward = 0;
    for (std::size_t index = 1; index < shown.size(); ++index) {
        if (shown[index] < shown[index - 1]) {
            ++backward;
            EXPECT_LT(shown[index - 1] - shown[index], 50) << "frame " << index;
        }
    }
    EXPECT_LE(backward, 1);
    EXPECT_GT(shown.back(), shown.front() + 100);
    RecordProperty("framesShown", int(shown.size()));
}

} // namespace
} // namespace orvan
