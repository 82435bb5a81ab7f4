// The control strip wired to the real playback in a 960×700 player window on
// the X server: the playhead it draws while playing, a paused strip that
// repaints nothing, and a pause that lands on or after the drawn playhead,
// read back from the trace, the screen and the video's own pixels. The 16:9
// clip leaves 80-pixel bars above and below the picture, so the strip on the
// lower one keeps clear of the frame code.
#include "DecoderTestSupport.hpp"
#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"
#include "DrawnFrameCode.hpp"
#include "PaintCounter.hpp"
#include "Platform/Scheduler.hpp"
#include "Playback/Controller/LibMPVPlaybackController.hpp"
#include "Rendering/MPVRenderView.hpp"
#include "Shared/TimeText.hpp"
#include "StripPlaybackWiring.hpp"
#include "TestMedia.hpp"
#include "TraceCapture.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Views/ControlsView.hpp"

#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace orvan {
namespace {

// Stacks the control strip over the video view in one window and drives both from a real engine
// playing a clip whose pictures carry their frame number. Engine state reaches the strip through
// the wiring, and the samples the strip presents are collected in one list that the tests read.
// The tests call wire first, then openPaused, and only then play, pause or seek, running the main
// loop between steps. Tests that read a trace start capturing before they wire, and stop it before
// they look at its records.
constexpr int windowWidth = 960;
constexpr int windowHeight = 700;
// The strip is 60 high and so ends at the window's bottom, 640 + 60 = 700. The picture ends at 80
// + 540 = 620, which leaves 20 pixels between the two.
constexpr int stripTop = 640;
// The picture, letterboxed in the window.
const QRectF picture(0, 80, 960, 540);

// A paused state alone is not enough: a scrub, an operation or a transition may still be under way
// and move the position. Only when none is left and the stable pause owns the position do the
// tests compare frames and times.
bool isSettledPause(PlaybackControlling& playback)
{
    const auto snapshot = playback.playbackDiagnosticsSnapshot();
    return snapshot.userFacingState == UserFacingPlaybackState::paused && !snapshot.isScrubbing
        && snapshot.positionOwner == "stablePaused" && !snapshot.activeOperation && !snapshot.transition;
}

// The condition is never met, so the wait lasts its full time, and running out of time is the
// expected end rather than a failure.
void runFor(double seconds)
{
    test::runMainUntil([] { return false; }, seconds);
}

// The controller works on a view that belongs to the window, so TearDown shuts it down while both
// still exist.
class StripOnEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(100, 40, windowWidth, windowHeight);
        view = new MPVRenderView(&window.rootView());
        // Mouse events pass through the view to whatever lies beneath it.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setGeometry(0, 0, windowWidth, windowHeight);
        // Created after the view, so Qt stacks it above that sibling; the two overlap from y = 640
        // down.
        strip = new ControlsView(MainThreadScheduler::shared(), window.frameClock(), &window.rootView());
        strip->setGeometry(0, stripTop, windowWidth, 60);
        ASSERT_TRUE(view->framePipeline()) << "no OpenGL";
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // With mpv's null audio output the clip plays at its normal pace on a machine without a
        // sound device.
        controller = LibMPVPlaybackController::create(*view, nullptr, nullptr, {},
            { .engineOptionOverrides = { { "ao", "null" } } });
        ASSERT_TRUE(controller->renderContext());
    }

    void TearDown() override
    {
        // An assertion that fails in SetUp skips the test body but not TearDown, so the controller
        // may not have been made yet.
        if (controller) {
            controller->shutdown();
            controller.reset();
        }
    }

    // Called by each test rather than by SetUp, so that a test can choose the options and have its
    // trace running before strip and playback are connected.
    void wire(test::StripPlaybackWiring::Options options = {})
    {
        wiring = std::make_unique<test::StripPlaybackWiring>(*strip, controller, options);
        wiring->setOnSample([this](const PresentedPlayheadSample& sample) { samples.push_back(sample); });
    }

    // The clip, paused at the frame of the position, as media replacement
    // opens it: its picture first, then the load completed.
    void openPaused(double position, int frame)
    {
        bool ready = false;
        controller->setOnVideoFrameReady([&](const std::filesystem::path&) { ready = true; });
        controller->activateVideoRenderer([] {});
        controller->load(test::TestMedia::counter720p(), position, 1, true, false);
        ASSERT_TRUE(test::runMainUntil([&] { return ready; }, 30));
        controller->presentPreparedVideoFrame();
        controller->completePendingLoad();
        // Both halves are needed: a settled state does not tell which picture the view has drawn.
        // The frame is the position times 25, so 5 seconds must show frame 125.
        ASSERT_TRUE(test::runMainUntil([&] { return shownFrame() == frame && isSettledPause(*controller); }, 30))
            << "shows " << shownFrame();
    }

    // The request to pause returns before the pause has settled, so the state is polled while the
    // main loop runs.
    void pauseAndSettle()
    {
        controller->setPaused(true);
        ASSERT_TRUE(test::runMainUntil([&] { return isSettledPause(*controller); }, 20));
    }

    // Reads the view's own framebuffer, so the strip stacked above it cannot get into the image.
    int shownFrame() { return test::drawnFrameCode(view->grabFramebuffer(), picture); }

    // What the X server shows of the window; saved as issue-54-<name>.png
    // in the folder ORVAN_STRIP_SHOTS names, if any.
    QImage onScreen(const char* name)
    {
        // Window id 0 grabs the screen itself, so picture and strip arrive as composed there. The
        // area is therefore given in screen coordinates, starting at the window's position.
        QImage shot = window.screen()->grabWindow(0, window.x(), window.y(), windowWidth, windowHeight).toImage();
        if (const char* folder = std::getenv("ORVAN_STRIP_SHOTS"))
            shot.save(QStringLiteral("%1/issue-54-%2.png").arg(QString::fromLocal8Bit(folder), QLatin1String(name)));
        return shot;
    }

    // Runs the trace check in this process with the file as its one argument. The report joins
    // both output streams whatever the result, so a failed expectation can print the reason.
    static bool traceIsClean(const std::filesystem::path& file, std::string& report)
    {
        std::ostringstream out;
        std::ostringstream err;
        const std::vector<std::string> arguments { file.string() };
        const bool clean = PlaybackTraceCheckCommand::run(arguments, out, err) == PlaybackTraceCheckCommand::exitClean;
        report = out.str() + err.str();
        return clean;
    }

    // Declared first and so destroyed last, after the wiring and the controller.
    PlayerWindow window;
    // Owned by the window's root view as its Qt child, like the strip; neither may be deleted
    // here.
    MPVRenderView* view = nullptr;
    ControlsView* strip = nullptr;
    std::shared_ptr<LibMPVPlaybackController> controller;
    std::unique_ptr<test::StripPlaybackWiring> wiring;
    // Grows with each sample the wiring hands on; a test clears it to judge only what follows.
    std::vector<PresentedPlayheadSample> samples;
};

TEST_F(StripOnEngine, ThePlayheadNeverRecedesWhilePlayingAndAPausedStripRepaintsNothing)
{
    wire();
    openPaused(0, 0);
    samples.clear();
    controller->setPaused(false);
    runFor(2);
    const auto drawn = samples;
    // At 60 Hz two seconds bring about 120 samples, so a loaded machine may lose half. The
    // assertion also keeps the calls to back and the loop below off an empty list.
    ASSERT_GE(drawn.size(), 60u) << "two seconds of refreshes";
    for (std::size_t index = 1; index < drawn.size(); ++index)
        EXPECT_GE(drawn[index].position, drawn[index - 1].position) << "sample " << index;
    // Once the engine's start is confirmed, its clock owns the playhead.
    const auto first = std::find_if(drawn.begin(), drawn.end(),
        [](const auto& sample) { return sample.source.template as<PlaybackPlayheadSource::PrimaryClock>(); });
    // If no sample came from the primary clock, first would be the end and this distance the full
    // size, which fails here. The all_of below can therefore not pass merely because its range is
    // empty.
    EXPECT_LT(first - drawn.begin(), static_cast<std::ptrdiff_t>(drawn.size() / 2));
    EXPECT_TRUE(std::all_of(first, drawn.end(),
        [](const auto& sample) { return sample.source.template as<PlaybackPlayheadSource::PrimaryClock>(); }));
    // Two seconds of play less half a second for the engine to start.
    EXPECT_GT(drawn.back().position, 1.5);

    pauseAndSettle();
    // Gives the repaints that the pause itself causes time to finish before counting begins.
    runFor(0.5);
    test::PaintCounter paints;
    paints.watchTree(*strip);
    paints.watchTree(*strip->playheadView());
    samples.clear();
    runFor(1);
    EXPECT_EQ(paints.count, 0);
    // Without this the zero above would prove little: a strip whose clock had stopped would not
    // paint either.
    EXPECT_GE(samples.size(), 30u) << "the strip still ticks";
    for (const auto& sample : samples)
        EXPECT_TRUE(sample.source.as<PlaybackPlayheadSource::Paused>());
}

TEST_F(StripOnEngine, APauseLandsOnOrAfterTheDrawnPlayheadAndTheStripShowsIt)
{
    test::TraceCapture trace;
    wire();
    openPaused(5, 125);
    controller->setPaused(false);
    runFor(1);

    // Playing: the pause glyph, the line brightening towards the playhead,
    // and the times of where it stands.
    const QImage playing = onScreen("playing");
    // The strip starts at the window's left edge, so its x is also a column of the grabbed image.
    // The check below keeps column x - 150 inside that image.
    const int x = static_cast<int>(strip->playheadCentre().x());
    ASSERT_GT(x, 200);
    const auto grey = [&](int column, int row) { return qGreen(playing.pixel(column, row)); };
    EXPECT_GE(grey(x - 8, stripTop), 200) << "the top row just left of the playhead";
    // Together with the next line this asks for a value between 30 and 120: dimmed, but not gone.
    EXPECT_LT(grey(x - 150, stripTop), 120) << "darker 150 px left";
    EXPECT_GT(grey(x - 150, stripTop), 30);
    EXPECT_EQ(grey(x + 30, stripTop), 0) << "nothing right of it";
    // The glyph is centred on the window, 960 / 2 = 480, so its middle column falls between the
    // bars and one 8 pixels to the left falls on a bar.
    EXPECT_LT(grey(480, stripTop + 28), 100) << "the gap between the pause glyph's bars";
    EXPECT_GE(grey(472, stripTop + 28), 200) << "its left bar";
    // Counts the bright pixels within a label's frame. Rows are shifted by the strip's top because
    // the frame is in the strip's coordinates; columns need no shift.
    const auto whiteIn = [&](const QRectF& frame) {
        int count = 0;
        for (int row = stripTop + static_cast<int>(frame.top()); row < stripTop + frame.bottom(); ++row)
            for (int column = static_cast<int>(frame.left()); column < frame.right(); ++column)
                count += grey(column, row) >= 200;
        return count;
    };
    const double shown = strip->displayedPlayheadPosition();
    EXPECT_GT(shown, 5.5);
    EXPECT_EQ(strip->elapsedLabel().text.text.toStdString(), TimeText::elapsed(shown));
    EXPECT_GT(whiteIn(strip->elapsedLabel().frame), 20) << "the elapsed time";
    EXPECT_EQ(strip->remainingLabel().text.text.toStdString(), TimeText::remaining(shown, 10));
    EXPECT_GT(whiteIn(strip->remainingLabel().frame), 20) << "the remaining time";

    pauseAndSettle();
    const double settled = controller->state().position;
    const int frame = shownFrame();
    // The reported position and the picture must name the same frame: frame 150, for example,
    // belongs to 6.0 seconds.
    EXPECT_NEAR(settled, frame / 25.0, 1e-6) << "frame " << frame;
    // A few refreshes that draw the settled pause.
    runFor(0.2);
    onScreen("paused");

    const auto records = trace.stop({ "playhead.pauseSettled", "playhead.pauseCorrection" });
    // Fixes number and order at once, which the indexing of records below relies on.
    ASSERT_EQ(test::names(records), (std::vector<std::string> { "playhead.pauseSettled", "playhead.pauseCorrection" }));
    const auto& payload = records[0].payload;
    ASSERT_TRUE(payload.at("D").isDouble()) << "the drawn playhead protected the pause";
    const double furthest = *payload.at("D").asDouble();
    // Frames are 0.04 seconds apart. With the playhead drawn at 6.01, frame 150 at 6.00 would fail
    // and frame 151 at 6.04 would pass; the millisecond only absorbs rounding.
    EXPECT_GE(*records[0].position, furthest - 0.001);
    EXPECT_EQ(records[0].position, settled);
    EXPECT_GT(furthest, 5.5);
    // The trace measures what the user saw across the pause, from the
    // strip's own records.
    const auto& measured = records[1].payload;
    EXPECT_EQ(measured.at("measurementStatus"), PlaybackTraceValue("measured"));
    // Only a step back is ruled out, since landing on the next frame may move the playhead
    // forward.
    EXPECT_NE(measured.at("direction"), PlaybackTraceValue("backward"));
    std::string report;
    EXPECT_TRUE(traceIsClean(trace.file(), report)) << report;
}

TEST_F(StripOnEngine, ASeekTargetShowsAtOnceUntilThePlaybackConfirmsIt)
{
    test::TraceCapture trace;
    wire();
    openPaused(0, 0);
    // The strip is given the target before the engine is asked to seek, so it never has to wait
    // for the engine's answer.
    strip->presentRequestedPosition(8);
    controller->seek(8, true);
    EXPECT_EQ(strip->keyboardSeekBasePosition(), 8);
    // Assigning the time label's choice lays the strip out now, before any
    // refresh could let the engine arrive first.
    strip->setShowsTotalTime(false);
    // The clip lasts 10 seconds, so 8 of them lie at 960 × 0.8 = 768. The main loop has not run
    // since the seek was asked for.
    EXPECT_EQ(strip->playheadCentre(), QPointF(768, 0.5)) << "at once, before the engine moved";
    EXPECT_EQ(strip->elapsedLabel().text.text.toStdString(), "0:08");
    // The strip may drop the requested position before the pause has settled, so the two are
    // awaited one after the other.
    ASSERT_TRUE(test::runMainUntil([&] { return !strip->hasRequestedPositionPresentation(); }, 20));
    ASSERT_TRUE(test::runMainUntil([&] { return isSettledPause(*controller); }, 20));
    EXPECT_EQ(shownFrame(), 200);
    runFor(0.1);
    EXPECT_EQ(strip->displayedPlayheadPosition(), 8) << "the playback's own presentation now";

    const auto records = trace.stop({ "seek.requestedPositionInstalled", "seek.requestedPositionAcknowledged",
        "seek.requestedPositionRemoved" });
    ASSERT_EQ(test::names(records),
        (std::vector<std::string> { "seek.requestedPositionInstalled", "seek.requestedPositionAcknowledged",
            "seek.requestedPositionRemoved" }));
    // The same operation ID shows that the request removed is the one installed, not a later one.
    EXPECT_EQ(records[0].operationID, records[2].operationID);
    EXPECT_EQ(records[0].requestedPosition, 8);
    std::string report;
    EXPECT_TRUE(traceIsClean(trace.file(), report)) << report;
}

// The counterpart of the pause test: the same opening, play and pause, but the strip's samples are
// kept from the playback, and the entry that held a number there is null here.
TEST_F(StripOnEngine, WithoutTheDrawnPlayheadNothingProtectsThePause)
{
    test::TraceCapture trace;
    wire({ .reportsDrawnPlayhead = false });
    openPaused(5, 125);
    controller->setPaused(false);
    runFor(1);
    pauseAndSettle();
    const auto records = trace.stop({ "playhead.pauseSettled" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload.at("D"), PlaybackTraceValue::null());
}

} // namespace
} // namespace orvan
