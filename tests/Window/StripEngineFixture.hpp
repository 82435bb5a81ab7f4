#pragma once

// The control strip wired to the real playback in a player window on the X
// server: the video view fills the window, the strip runs along its bottom,
// and the 720p counter clip's letterbox bars keep the strip clear of the
// frame code.
#include "DecoderTestSupport.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "DrawnFrameCode.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Rendering/Views/MPVRenderView.hpp"
#include "TemporaryFolder.hpp"
#include "TestMedia.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "WithMediaReplacement.hpp"
#include "WithNavigation.hpp"
#include "WithProjection.hpp"
#include "WithTrackSelection.hpp"
#include "WithVolume.hpp"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace orvan::test {

inline bool isSettledPause(const PlaybackViewsControlling& playback)
{
    const auto snapshot = playback.playbackDiagnosticsSnapshot();
    return snapshot.userFacingState == UserFacingPlaybackState::paused && !snapshot.isScrubbing
        && snapshot.positionOwner == "stablePaused" && !snapshot.activeOperation && !snapshot.transition;
}

struct DrawnPlayheadOptions {
    // The drawn playhead's three roads back to the playback: the sample
    // on every refresh, the sample on request, and the target lag.
    bool reportsDrawnPlayhead = true;
};

inline void runFor(double seconds)
{
    runMainUntil([] { return false; }, seconds);
}

inline bool traceIsClean(const std::filesystem::path& file, std::string& report)
{
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> arguments { file.string() };
    const bool clean = PlaybackTraceCheckCommand::run(arguments, out, err) == PlaybackTraceCheckCommand::exitClean;
    report = out.str() + err.str();
    return clean;
}

// The player window as the window controller makes it, on the real engine
// and the X server; the engine controller is driven directly, and the
// strip, its status line and the playback are wired by the window itself.
class StripEngineFixture : public ::testing::Test {
protected:
    static constexpr int stripHeight = 60;

    // The window at the origin, in points, with the strip along its bottom;
    // the playback has a projection view when asked for one.
    void openWindow(const QRect& frame, bool withProjectionView = false)
    {
        view = new MPVRenderView();
        ASSERT_TRUE(view->framePipeline()) << "no OpenGL";
        if (withProjectionView)
            projectionView = std::make_unique<MPVRenderView>(*view);
        controller = LibMPVPlaybackController::create(*view, projectionView.get(), nullptr, {},
            { .engineOptionOverrides = { { "ao", "null" } } });
        ASSERT_TRUE(controller->renderContext());
        player = PlayerWindowController::create({
            .playback = controller,
            .persistence = std::make_shared<PersistenceStore>(
                PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" }),
            .coordinators = withVolume(withProjection(withTrackSelection(withNavigation(withMediaReplacement(PlayerCoordinatorFactory::standIns()))))),
        });
        strip = &player->controlsView();
        window().setGeometry(frame);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    void TearDown() override
    {
        if (player)
            player->prepareForTermination();
        player.reset();
        controller.reset();
    }

    PlayerWindow& window() const { return player->playerWindow(); }

    // Watches the samples the strip draws; without the drawn playhead the
    // strip's samples no longer reach the playback.
    void wire(DrawnPlayheadOptions options = {})
    {
        auto reported = strip->onPlayheadPresented;
        strip->onPlayheadPresented = [this, reported, reports = options.reportsDrawnPlayhead](
                                         const PresentedPlayheadSample& sample) {
            samples.push_back(sample);
            if (reports && reported)
                reported(sample);
        };
        if (options.reportsDrawnPlayhead)
            return;
        controller->setPresentedPlayhead({});
        controller->setPlayheadTargetLag({});
    }

    // The clip, paused at the frame of the position, as media replacement
    // opens it: its picture first, then the load completed.
    void openPaused(double position, int frame)
    {
        bool ready = false;
        controller->setOnVideoFrameReady([&](const std::filesystem::path&) { ready = true; });
        controller->activateVideoRenderer([] {});
        controller->load(TestMedia::counter720p(), position, 1, true, false);
        ASSERT_TRUE(runMainUntil([&] { return ready; }, 30));
        controller->presentPreparedVideoFrame();
        controller->completePendingLoad();
        ASSERT_TRUE(runMainUntil([&] { return shownFrame() == frame && isSettledPause(*controller); }, 30))
            << "shows " << shownFrame();
    }

    void pauseAndSettle()
    {
        controller->setPaused(true);
        ASSERT_TRUE(runMainUntil([&] { return isSettledPause(*controller); }, 20));
    }

    // The 16:9 picture letterboxed in an image of the whole window.
    static QRectF picture(const QImage& image)
    {
        const double height = image.width() * 9.0 / 16.0;
        return QRectF(0, (image.height() - height) / 2, image.width(), height);
    }

    // The frame code of the video view's own picture.
    int shownFrame()
    {
        const QImage drawn = view->grabFramebuffer();
        return drawnFrameCode(drawn, picture(drawn));
    }

    // What the X server shows of the window, in device pixels; saved as
    // <name>.png in the folder ORVAN_STRIP_SHOTS names, if any.
    QImage onScreen(const QString& name)
    {
        PlayerWindow& shown = window();
        QImage shot = shown.screen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage();
        if (const char* folder = std::getenv("ORVAN_STRIP_SHOTS"))
            shot.save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(folder), name));
        return shot;
    }

    TemporaryFolder folder;
    MPVRenderView* view = nullptr;
    // Kept by the test, as the composition keeps the program's.
    std::unique_ptr<MPVRenderView> projectionView;
    ControlsView* strip = nullptr;
    std::shared_ptr<LibMPVPlaybackController> controller;
    std::shared_ptr<PlayerWindowController> player;
    std::vector<PresentedPlayheadSample> samples;
};

} // namespace orvan::test
