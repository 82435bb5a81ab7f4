// The control strip wired to the real playback in a 960×700 player window on
// the X server: the playhead it draws while playing, a paused strip that
// repaints nothing, and a pause that lands on or after the drawn playhead,
// read back from the trace, the screen and the video's own pixels. The 16:9
// clip leaves 80-pixel bars above and below the picture, so the strip on the
// lower one keeps clear of the frame code.
#include "PaintCounter.hpp"
#include "Shared/TimeText.hpp"
#include "StripEngineFixture.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

using test::isSettledPause;
using test::runFor;
using test::runMainUntil;
using test::traceIsClean;

constexpr int stripTop = 640;

class StripOnEngine : public test::StripEngineFixture {
protected:
    void SetUp() override { openWindow(QRect(100, 40, 960, 700)); }
};

TEST_F(StripOnEngine, ThePlayheadNeverRecedesWhilePlayingAndAPausedStripRepaintsNothing)
{
    wire();
    openPaused(0, 0);
    samples.clear();
    controller->setPaused(false);
    // Two seconds of play and at least 60 refreshes, however long a loaded
    // machine takes to draw them: a window of real time counted too few.
    ASSERT_TRUE(runMainUntil([&] { return samples.size() >= 60 && samples.back().position > 1.5; }, 20))
        << samples.size() << " refreshes";
    const auto drawn = samples;
    for (std::size_t index = 1; index < drawn.size(); ++index)
        EXPECT_GE(drawn[index].position, drawn[index - 1].position) << "sample " << index;
    // Once the engine's start is confirmed, its clock owns the playhead.
    const auto first = std::find_if(drawn.begin(), drawn.end(),
        [](const auto& sample) { return sample.source.template as<PlaybackPlayheadSource::PrimaryClock>(); });
    EXPECT_LT(first - drawn.begin(), static_cast<std::ptrdiff_t>(drawn.size() / 2));
    const auto strayed = std::find_if(first, drawn.end(),
        [](const auto& sample) { return !sample.source.template as<PlaybackPlayheadSource::PrimaryClock>(); });
    EXPECT_EQ(strayed, drawn.end()) << "sample " << (strayed - drawn.begin()) << " of " << drawn.size()
                                    << " came from source " << strayed->source.value.index() << " at "
                                    << strayed->position;

    pauseAndSettle();
    // The strip has drawn the settled pause once it ticks on it.
    samples.clear();
    ASSERT_TRUE(runMainUntil([&] { return samples.size() >= 15; }, 10)) << "the strip still ticks";
    test::PaintCounter paints;
    paints.watchTree(*strip);
    paints.watchTree(*strip->playheadView());
    samples.clear();
    ASSERT_TRUE(runMainUntil([&] { return samples.size() >= 30; }, 10)) << "the strip still ticks";
    EXPECT_EQ(paints.count, 0);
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
    const QImage playing = onScreen(QStringLiteral("issue-54-playing"));
    const int x = static_cast<int>(strip->playheadCentre().x());
    ASSERT_GT(x, 200);
    const auto grey = [&](int column, int row) { return qGreen(playing.pixel(column, row)); };
    EXPECT_GE(grey(x - 8, stripTop), 200) << "the top row just left of the playhead";
    EXPECT_LT(grey(x - 150, stripTop), 120) << "darker 150 px left";
    EXPECT_GT(grey(x - 150, stripTop), 30);
    EXPECT_EQ(grey(x + 30, stripTop), 0) << "nothing right of it";
    EXPECT_LT(grey(480, stripTop + 28), 100) << "the gap between the pause glyph's bars";
    EXPECT_GE(grey(472, stripTop + 28), 200) << "its left bar";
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
    EXPECT_NEAR(settled, frame / 25.0, 1e-6) << "frame " << frame;
    // A few refreshes that draw the settled pause.
    runFor(0.2);
    onScreen(QStringLiteral("issue-54-paused"));

    const auto records = trace.stop({ "playhead.pauseSettled", "playhead.pauseCorrection" });
    ASSERT_EQ(test::names(records), (std::vector<std::string> { "playhead.pauseSettled", "playhead.pauseCorrection" }));
    const auto& payload = records[0].payload;
    ASSERT_TRUE(payload.at("D").isDouble()) << "the drawn playhead protected the pause";
    const double furthest = *payload.at("D").asDouble();
    EXPECT_GE(*records[0].position, furthest - 0.001);
    EXPECT_EQ(records[0].position, settled);
    EXPECT_GT(furthest, 5.5);
    // The trace measures what the user saw across the pause, from the
    // strip's own records.
    const auto& measured = records[1].payload;
    EXPECT_EQ(measured.at("measurementStatus"), PlaybackTraceValue("measured"));
    EXPECT_NE(measured.at("direction"), PlaybackTraceValue("backward"));
    std::string report;
    EXPECT_TRUE(traceIsClean(trace.file(), report)) << report;
}

TEST_F(StripOnEngine, ASeekTargetShowsAtOnceUntilThePlaybackConfirmsIt)
{
    test::TraceCapture trace;
    wire();
    openPaused(0, 0);
    strip->presentRequestedPosition(8);
    controller->seek(8, true);
    EXPECT_EQ(strip->keyboardSeekBasePosition(), 8);
    // Assigning the time label's choice lays the strip out now, before any
    // refresh could let the engine arrive first.
    strip->setShowsTotalTime(false);
    EXPECT_EQ(strip->playheadCentre(), QPointF(768, 0.5)) << "at once, before the engine moved";
    EXPECT_EQ(strip->elapsedLabel().text.text.toStdString(), "0:08");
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
    EXPECT_EQ(records[0].operationID, records[2].operationID);
    EXPECT_EQ(records[0].requestedPosition, 8);
    std::string report;
    EXPECT_TRUE(traceIsClean(trace.file(), report)) << report;
}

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
