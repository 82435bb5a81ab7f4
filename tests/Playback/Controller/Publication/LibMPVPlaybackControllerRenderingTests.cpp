// The controller's renderer on the real engine: the 720p counter clip loaded
// into the controller's own engine, its render context on a shown main view
// (llvmpipe under Xvfb), the view's frames routed by the callbacks the
// controller installs. What is shown is read back from the drawn pixels.
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"
#include "Playback/Movement/AppDriven/Session/AppDrivenTransportStartup.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include "ControllerFixtures.hpp"
#include "DecoderTestSupport.hpp"
#include "DrawnFrameCode.hpp"
#include "FakeMPVClientAPI.hpp"
#include "LiveViewRenderContext.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace orvan {
namespace {

using namespace orvan::test;

constexpr double clipDuration = 10;

class ControllerRendering : public ControllerOnShownView {
protected:
    void SetUp() override
    {
        ControllerOnShownView::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Paused on an anchor, as after a load, so the refresh finds a settled playback.
        auto& stablePause = controller->stablePauseTransition();
        const auto pending = stablePause.beginAnchorSettlement(controller->mediaSession().id(),
            StablePlaybackAnchorSettlementReason::mediaLoad, 0);
        stablePause.establishAnchor(pending, 0, std::nullopt, std::nullopt, std::nullopt);
    }

    // The engine loads the clip paused at the position; the controller's own
    // load bookkeeping is not involved.
    void loadPausedAt(double position)
    {
        std::optional<int> result;
        controller->commandWorker().loadFile(
            { TestMedia::counter720p().string(), "replace", "-1", "start=" + std::to_string(position) + ",pause=yes" },
            [&](const MPVCommandWorker::LoadFileResult& loaded) { result = loaded.result; });
        ASSERT_TRUE(runMainUntil([&] { return result.has_value(); }, 30));
        ASSERT_GE(*result, 0);
    }

    int shownFrame() { return drawnFrameCode(view.grabFramebuffer()); }

    std::vector<std::uint64_t> serials(TraceCapture& trace, const std::string& name)
    {
        std::vector<std::uint64_t> found;
        for (const auto& record : trace.recorded({ name })) {
            found.push_back(record.publicationSerial.value_or(0));
        }
        return found;
    }
};

TEST_F(ControllerRendering, TheFirstNewFrameReplacesThePictureAndCompletesTheActivationOnce)
{
    TraceCapture trace;
    int completions = 0;
    controller->activateVideoRenderer([&] { ++completions; });
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::mediaReplacement());

    loadPausedAt(4);
    ASSERT_TRUE(runMainUntil([&] { return completions > 0; }, 30)) << "no first frame";
    EXPECT_EQ(shownFrame(), 100);
    const auto accepted = serials(trace, "media.loadFrameAccepted");
    ASSERT_EQ(accepted.size(), 1u);
    // The completing publication is the activation's alone.
    const auto observed = serials(trace, "render.publicationObserved");
    EXPECT_EQ(std::count(observed.begin(), observed.end(), accepted[0]), 0);

    // Presented, the new media's frames follow the engine; nothing completes again.
    controller->presentPreparedVideoFrame();
    EXPECT_FALSE(view.framePresentationHoldOwner());
    controller->commandWorker().command("seek", { "6", "absolute+exact" });
    EXPECT_TRUE(runMainUntil([&] { return shownFrame() == 150; }, 30));
    EXPECT_EQ(completions, 1);
}

TEST_F(ControllerRendering, APausedLoadLeavesTheActivationToItsSettledFrame)
{
    TraceCapture trace;
    controller->mediaLoad().begin(TestMedia::counter720p(), true, 0, false);
    int completions = 0;
    controller->activateVideoRenderer([&] { ++completions; });
    loadPausedAt(4);

    // A new frame above the baseline went through the dispatch...
    auto* pipeline = view.framePipeline();
    ASSERT_TRUE(runMainUntil(
        [&] {
            if (completions > 0) {
                return true;
            }
            const auto observed = serials(trace, "render.publicationObserved");
            return std::any_of(observed.begin(), observed.end(), [&](std::uint64_t serial) {
                return pipeline->framePublicationUpdate(serial) == FramePublicationUpdate::newFrame;
            });
        },
        30));
    // ...and the picture of the previous media stays.
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(view.framePresentationHoldOwner(), FramePresentationHoldOwner::mediaReplacement());
    EXPECT_TRUE(serials(trace, "media.loadFrameAccepted").empty());
}

TEST_F(ControllerRendering, ReverseTrackingShowsEarlierFramesThroughTheControllersRouting)
{
    // An activation without a completion ends any hold.
    view.holdFramePresentation(FramePresentationHoldOwner::frameNavigation());
    controller->activateVideoRenderer();
    EXPECT_FALSE(view.framePresentationHoldOwner());
    loadPausedAt(6);
    ASSERT_TRUE(runMainUntil([&] { return shownFrame() == 150; }, 30));

    // The controller's own transport hands over to its app-driven movement;
    // its refresh drives the movement from then on.
    auto& transport = controller->mediaSession().transport();
    transport.request(PlaybackTransportMode::logicalClock(-1),
        { .position = 6, .origin = PlaybackTransportAnchor::Origin::logicalPosition }, false);
    ASSERT_TRUE(transport.state().handoff());
    AppDrivenTransportStartup::begin(*transport.state().handoff(), false, clipDuration,
        controller->appDrivenMovement().shared_from_this(), *controller->appFrameCommands(),
        transport.shared_from_this(), [] { return true; });

    std::vector<int> shown;
    std::optional<std::uint64_t> sampledSerial;
    std::optional<double> until;
    runMainUntil(
        [&] {
            const double now = SystemClock::shared().now();
            if (!until && transport.state().isStable()) {
                until = now + 2;
            }
            const auto drawn = view.framePresentationTraceSnapshot().drawnPublicationSerial;
            if (until && drawn != sampledSerial) {
                sampledSerial = drawn;
                const int frame = shownFrame();
                if (shown.empty() || shown.back() != frame) {
                    shown.push_back(frame);
                }
            }
            return until && now >= *until;
        },
        40);
    ASSERT_TRUE(until) << "the movement never became ready";
    ASSERT_GE(shown.size(), 3u);
    for (std::size_t index = 1; index < shown.size(); ++index) {
        EXPECT_LT(shown[index], shown[index - 1]) << "frame " << index;
    }
}

// Several controllers share the views while media is replaced.
TEST(LibMPVPlaybackControllerViews, AControllerTakesBackOnlyItsOwnViewCallbacks)
{
    FakeMPVClientAPI api;
    api.setCreationFails(true);
    MPVRenderView view;
    auto retiring = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api });
    auto current = LibMPVPlaybackController::create(view, nullptr, nullptr, {}, { .api = &api });
    retiring->activateVideoRenderer();
    current->activateVideoRenderer();

    retiring->shutdown();
    EXPECT_TRUE(view.onFramePublished);
    EXPECT_TRUE(view.onMainFrameDrawn);
    ASSERT_TRUE(view.onTransportTraceSnapshot());
    const auto provider = view.onTransportTraceSnapshot();
    EXPECT_EQ(provider().transportMode, "paused");

    current.reset();
    EXPECT_FALSE(view.onFramePublished);
    EXPECT_FALSE(view.onPositionFramePublished);
    EXPECT_FALSE(view.onAppDrivenMovementFramePublished);
    EXPECT_FALSE(view.onCaptureRejected);
    EXPECT_FALSE(view.onMainFrameDrawn);
    EXPECT_FALSE(view.onMediaLoadFrameCaptured);
    EXPECT_FALSE(view.onTransportTraceSnapshot());
    // A copy kept elsewhere no longer reaches the controller.
    EXPECT_EQ(provider().transportMode, "unavailable");
}

TEST(LibMPVPlaybackControllerViews, AControllerShutDownMayOutliveTheViewItRenderedOn)
{
    FakeMPVClientAPI api;
    api.setCreationFails(true);
    auto view = std::make_unique<MPVRenderView>();
    auto controller = LibMPVPlaybackController::create(*view, nullptr, nullptr, {}, { .api = &api });
    controller->activateVideoRenderer([] {});
    controller->shutdown();
    EXPECT_FALSE(view->onFramePublished);
    view.reset();
    controller.reset();
}

} // namespace
} // namespace orvan
