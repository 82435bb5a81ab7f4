// Timeline scrubs on the real playback, in a player window on the X server
// whose timeline is 1250 device pixels wide: at pixel ratio 1 a 1250×830
// window, at pixel ratio 2 (the same binary under QT_SCALE_FACTOR=2) a
// 625×480 one. The 10 s, 25 fps clip thus gives each frame five device
// pixel columns, and column 5n is the start of frame n. Drags synthesized
// through the window system end on a column; the frame drawn there is read
// from the picture on the screen.
#include "ScreenPointer.hpp"
#include "StripEngineFixture.hpp"
#include "TraceCapture.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>

namespace orvan {
namespace {

using test::isSettledPause;
using test::runFor;
using test::runMainUntil;

constexpr double timelineColumns = 1250;

class StripScrubOnEngine : public test::StripEngineFixture {
protected:
    void SetUp() override
    {
        ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        // The letterbox bars (at least 60 points) keep the strip off the frame code.
        openWindow(ratio == 2 ? QRect(20, 20, 625, 480) : QRect(20, 20, 1250, 830));
        if (HasFatalFailure())
            return;
        ASSERT_EQ(strip->timelineWidthInBackingPixels(), timelineColumns);
        wire();
        pointer.emplace(*window().windowHandle());
    }

    // A point of the timeline on the screen, by device pixel column, below
    // the time labels.
    QPointF column(double device) const { return strip->mapToGlobal(QPointF(device / ratio, 45)); }

    double ratio = 1;
    std::optional<test::ScreenPointer> pointer;
};

TEST_F(StripScrubOnEngine, DragsEndingOnAColumnLandOnTheFrameThatStartsThere)
{
    test::TraceCapture trace;
    openPaused(0, 0);
    struct Landing {
        double from;
        double to;
        int frame;
        double position;
    };
    // The press of each lies outside the glyph zone and the labels; the
    // second drag crosses the glyph on its way.
    const Landing landings[] = {
        { 400, 180, 36, 1.44 },
        { 300, 620, 124, 4.96 },
        { 700, 1000, 200, 8.0 },
    };
    for (const auto& landing : landings) {
        const QString name = QStringLiteral("issue-55-dpr%1-frame%2").arg(ratio).arg(landing.frame);
        pointer->press(column(landing.from));
        runFor(0.05);
        constexpr int steps = 8;
        for (int step = 1; step <= steps; ++step) {
            pointer->moveTo(column(landing.from + (landing.to - landing.from) * step / steps));
            runFor(0.04);
        }
        EXPECT_NEAR(strip->requestedPosition().value_or(-1), landing.position, 1e-9)
            << name.toStdString() << ": the strip shows where the drag is";
        pointer->release(column(landing.to));
        ASSERT_TRUE(runMainUntil(
            [&] {
                return isSettledPause(*controller) && !strip->hasRequestedPositionPresentation()
                    && shownFrame() == landing.frame;
            },
            30))
            << name.toStdString() << " shows " << shownFrame() << " at " << controller->state().position;
        EXPECT_NEAR(controller->state().position, landing.position, 1e-9) << name.toStdString();
        // A few refreshes that draw the landing.
        runFor(0.2);
        const QImage shot = onScreen(name);
        EXPECT_EQ(test::drawnFrameCode(shot, picture(shot)), landing.frame) << name.toStdString() << ", on the screen";
        EXPECT_NEAR(strip->playheadCentre().x() * ratio, landing.to, 1e-6) << "the playhead on the column";
    }
    EXPECT_FALSE(controller->isScrubbing());

    const auto records = trace.stop({ "timeline.mouseUp", "timeline.scrubBegan", "timeline.scrubEnded" });
    std::vector<double> released;
    for (const auto& record : records)
        if (record.name == "timeline.mouseUp")
            released.push_back(record.requestedPosition.value_or(-1));
    ASSERT_EQ(released.size(), 3u);
    for (std::size_t index = 0; index < released.size(); ++index)
        EXPECT_NEAR(released[index], landings[index].position, 1e-9) << "the release carries the requested position";
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                  [](const auto& record) { return record.name == "timeline.scrubEnded"; }),
        3);
    std::string report;
    EXPECT_TRUE(test::traceIsClean(trace.file(), report)) << report;
}

} // namespace
} // namespace orvan
