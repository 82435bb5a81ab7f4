// The control strip on the offscreen platform, on the manual clock and a
// fake frame clock: its layout pass, its fades, the requested position with
// its acknowledgement and trace, and the drawn playhead it reports.
#include "Controls/TimeScale/TimeScaleView.hpp"
#include "NonNumberValues.hpp"
#include "PaintCounter.hpp"
#include "StripFixture.hpp"
#include "TraceCapture.hpp"
#include "Window/Animation/AnimationCurve.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace orvan {
namespace {

using test::infinity;
using test::nan;

// Each call draws a new random session id, so a sample's source has to be compared with the
// presentation the strip holds, not with the result of a second call.
PlaybackPlayheadPresentation pausedAt(double position)
{
    return { PlaybackPlayheadSource::paused({ MediaSessionID(Uuid::random()), 7, position, std::nullopt }) };
}

using Strip = test::StripFixture;
using test::media;

// MARK: - Layout

TEST_F(Strip, EndsTheHighlightLineAndDotAtThePlayhead)
{
    struct Case {
        const char* name;
        double position;
        double duration;
        double x;
        double highlight;
    };
    // The strip is 800 wide, so x is 800 × position / duration, held within the strip. The
    // highlight ends at x and is at most 200 long: 25 of 100 fills 0 to 200, 10 of 100 only 0 to
    // 80, and 150 of 100 runs from 600 to 800. Without a usable duration everything collapses to
    // the left edge, but an endless position still goes to the right one.
    const Case cases[] = {
        { "a quarter", 25, 100, 200, 200 },
        { "near the start the gradients are shorter", 10, 100, 80, 80 },
        { "beyond the end at the right edge", 150, 100, 800, 200 },
        { "before the start", -3, 100, 0, 0 },
        { "a position that is not a number", nan, 100, 0, 0 },
        { "no duration", 25, 0, 0, 0 },
        { "a duration that is not a number", 25, nan, 0, 0 },
        { "an endless duration", 25, infinity, 0, 0 },
        { "an endless position", infinity, 100, 800, 200 },
    };
    for (const auto& each : cases) {
        strip->setPlaybackState(media(each.position, each.duration));
        frameClock.fire();
        EXPECT_EQ(strip->playedHighlightFrame(), QRectF(each.x - each.highlight, 0, each.highlight, 60)) << each.name;
        EXPECT_EQ(strip->progressLineFrame(), QRectF(each.x - each.highlight, 0, each.highlight, 1)) << each.name;
        EXPECT_EQ(strip->playheadCentre(), QPointF(each.x, 0.5)) << each.name;
        // dotCentre() is in the parent's coordinates, where the strip's top lies at 540, while
        // playheadCentre() is in the strip's own.
        EXPECT_EQ(dotCentre(), QPointF(each.x, 540.5)) << each.name << ": half a pixel below the strip's top";
    }
    // The dot is a view of its own, so it takes a layout pass to bring it after the strip. Its x
    // of 800 is left from the last case.
    strip->move(0, 500);
    frameClock.fire();
    EXPECT_EQ(dotCentre(), QPointF(800, 500.5)) << "the dot moves with the strip";
}

TEST_F(Strip, PlacesTheTimesAndHidesAPrecisionTextThatDoesNotFit)
{
    strip->setPlaybackState(media(75, 600));
    frameClock.fire();
    // The labels are held by reference, so the checks further down see each later layout without
    // fetching them again.
    const auto& elapsed = strip->elapsedLabel();
    EXPECT_EQ(elapsed.text.text, QStringLiteral("1:15"));
    EXPECT_EQ(elapsed.frame, QRectF(10, 10, elapsed.fittingWidth(), 20));
    const auto& right = strip->remainingLabel();
    // 600 - 75 leaves 525 s, which is 8:45.
    EXPECT_EQ(right.text.text, QString::fromUtf8("\u22128:45"));
    EXPECT_EQ(right.frame, QRectF(800 - right.fittingWidth() - 10, 8, right.fittingWidth(), 20));
    strip->setShowsTotalTime(true);
    EXPECT_EQ(right.text.text, QStringLiteral("10:00")) << "at once, without a frame";

    strip->showSpeed(1.25);
    frameClock.fire();
    const auto& precision = strip->precisionLabel();
    // The room for the precision text begins 20 after the elapsed time and ends 35 left of the
    // strip's centre: at 365 for a width of 800, at 115 for 300.
    const double start = elapsed.frame.right() + 20;
    EXPECT_EQ(precision.frame, QRectF(start, 10, 400 - 15 - 20 - start, 20));
    EXPECT_FALSE(precision.isHidden);

    strip->resize(300, 60);
    frameClock.fire();
    EXPECT_EQ(precision.frame.width(), 150 - 15 - 20 - start);
    EXPECT_GT(precision.fittingWidth(), precision.frame.width());
    EXPECT_TRUE(precision.isHidden) << "hidden whole, never cut";
    // At a width of 100 the room would end at 50 - 35 = 15, left of its start, so the width has to
    // be held at 0.
    strip->resize(100, 60);
    frameClock.fire();
    EXPECT_EQ(precision.frame.width(), 0) << "never negative";
}

TEST_F(Strip, ARepeatedPassRepaintsNothing)
{
    // A window that is not shown gets no paint events, and the count of 0 below would then prove
    // nothing.
    showWindow();
    strip->setPlaybackState(media(25.5, 100));
    frameClock.fire();
    // The paints of showing the window are let through before the counters are attached, or they
    // would be counted as repaints.
    QTest::qWait(50);
    test::PaintCounter paints;
    paints.watchTree(*strip);
    // The dot is watched separately because it is not among the strip's children.
    paints.watchTree(*strip->playheadView());
    for (int frame = 0; frame < 60; ++frame) {
        frameClock.fire();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paints.count, 0);
    // Less than a pixel further on, the times unchanged: still nothing.
    strip->setPlaybackState(media(25.55, 100));
    // 8 pixels make a second here, so the playhead moved from 204 to 204.4.
    frameClock.fire();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    strip->setPlaybackState(media(25.7, 100));
    // 25.7 s puts the playhead at 205.6, which is drawn at another pixel.
    frameClock.fire();
    QCoreApplication::processEvents();
    EXPECT_GT(paints.count, 0) << "the next pixel";
}

// MARK: - Visibility

TEST_F(Strip, ShowingTheSameValueStartsNothing)
{
    // The strip starts out shown and without the seek indicator, so both calls repeat the present
    // value and must neither report an opacity nor schedule a fade.
    strip->setVisuallyShown(true);
    strip->setKeyboardSeekIndicatorShown(false);
    EXPECT_TRUE(alphas.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(Strip, HidingFadesWithTheTicksReportingTheOpacityOnScreen)
{
    strip->setVisuallyShown(false);
    scheduler.advance(0.333 / 2);
    frameClock.fire();
    ASSERT_FALSE(alphas.empty());
    // Half of the 0.333 s fade has passed, so the expected value is the eased progress at 0.5
    // taken from 1.
    EXPECT_NEAR(alphas.back(), 1 - AnimationCurves::progress(AnimationCurve::easeInEaseOut, 0.5), 1e-9);
    EXPECT_EQ(alphas.back(), strip->onScreenOpacity());
    EXPECT_FALSE(strip->isHidden());
    scheduler.advance(1);
    // The end of the fade reports the 0 itself; no frame tick has come since the last check.
    EXPECT_EQ(alphas.back(), 0);
    EXPECT_TRUE(strip->isHidden());
    EXPECT_TRUE(strip->playheadView()->isHidden()) << "the dot goes with the strip";
    frameClock.fire();
    EXPECT_EQ(alphas.back(), 0);
}

TEST_F(Strip, ShowingAgainBeforeTheFadeEndsKeepsItShown)
{
    strip->setVisuallyShown(false);
    scheduler.advance(0.2);
    // The indicator alone is enough to bring the strip back, at full opacity and without a fade,
    // although it is still set to be hidden.
    strip->setKeyboardSeekIndicatorShown(true);
    EXPECT_EQ(alphas.back(), 1);
    // The strip is set to be shown before the indicator goes. In the other order there would be a
    // moment with neither, and a new fade would start.
    strip->setVisuallyShown(true);
    strip->setKeyboardSeekIndicatorShown(false);
    // This runs past the end of the first fade, whose completion must no longer hide the strip.
    scheduler.advance(1);
    frameClock.fire();
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->onScreenOpacity(), 1);
    EXPECT_EQ(alphas.back(), 1);
}

TEST_F(Strip, WithoutAParentHidingIsInstant)
{
    ControlsView alone(scheduler, frameClock);
    std::vector<double> reported;
    alone.onBackdropAlphaChanged = [&](double alpha) { reported.push_back(alpha); };
    // With no parent there is no fade: the single report is the final 0, and nothing is left on
    // the scheduler that could run later.
    alone.setVisuallyShown(false);
    EXPECT_EQ(reported, std::vector<double> { 0 });
    EXPECT_TRUE(alone.isHiddenOrHasHiddenAncestor());
    EXPECT_EQ(alone.onScreenOpacity(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(Strip, TheTimeScalePaintsAtTheStripsOpacityTimesItsOwn)
{
    strip->setTimeScaleShown(false, true);
    scheduler.advance(0.333 / 2);
    strip->setVisuallyShown(false);
    // The two fades overlap. The time scale has run a half plus a quarter of its fade, hence 0.75,
    // while the strip has run a quarter; the painted opacity is the product of what is left of
    // both.
    scheduler.advance(0.333 / 4);
    frameClock.fire();
    EXPECT_NEAR(strip->timeScaleView().opacity(), strip->onScreenOpacity() * (1 - AnimationCurves::progress(AnimationCurve::easeInEaseOut, 0.75)), 0.002);
    scheduler.advance(1);
    EXPECT_TRUE(strip->timeScaleView().isHidden());
    // The second argument turns the animation off, so the view is back without advancing the
    // clock. The check concerns its own hidden flag, as the strip itself has faded out by now.
    strip->setTimeScaleShown(true, false);
    EXPECT_FALSE(strip->timeScaleView().isHidden());
    EXPECT_TRUE(strip->showsTimeScale());
}

// MARK: - Requested position

struct Acknowledgement {
    // The origin is where playback stood when the request was made, the target where it was sent,
    // and the state the position reported since.
    double origin;
    double target;
    double state;
    bool atEnd;
    bool acknowledged;
};

TEST(RequestedPosition, IsAcknowledgedOnceThePlaybackHasArrived)
{
    const double duration = 60;
    // Short of a forward target 0.3 s is accepted and 0.4 s is not. Backward, 12 is accepted
    // although it is 2 s from 10, because playback has clearly left 30; 29.8 has hardly left it,
    // and 9.6 lies 0.4 s beyond the target. A state at the end counts as arrived where the same
    // position without the flag does not.
    const Acknowledgement cases[] = {
        { 10, 20, 19.7, false, true }, // within the tolerance
        { 10, 20, 19.6, false, false },
        { 10, 20, 20.1, false, true }, // forward: reached or passed
        { 30, 10, 29.8, false, false }, // backward: not yet below the origin
        { 30, 10, 9.6, false, false }, // too far before the target
        { 30, 10, 12, false, true },
        { 10, 59.8, 59.4, true, true }, // the end, short of the target
        { 10, 59.8, 59.4, false, false },
        { 10, 10.2, 10.0, false, true }, // near the origin: within the tolerance
        { 10, 10.3, 10.7, false, true }, // near the origin: moved away from it
        { 10, 10.3, 9.9, false, false },
    };
    for (const auto& each : cases)
        EXPECT_EQ(RequestedPositionState::isAcknowledged(each.state, duration, each.atEnd, each.target, each.origin),
            each.acknowledged)
            << "origin " << each.origin << ", target " << each.target << ", state " << each.state;
}

TEST_F(Strip, AStateAcknowledgesTheRequestButNotWhileHeld)
{
    strip->setPlaybackState(media(10, 100));
    strip->presentRequestedPosition(20);
    // A further keyboard seek builds on the requested position while one is presented, and on the
    // state's position again once it is acknowledged.
    EXPECT_EQ(strip->keyboardSeekBasePosition(), 20);
    strip->setKeepsRequestedPositionPresentation(true);
    // This state would acknowledge the request if it were not held. It is not remembered either:
    // after the release the strip waits for a settlement or for another state.
    strip->setPlaybackState(media(20, 100));
    EXPECT_EQ(strip->requestedPosition(), 20) << "held";
    strip->setKeepsRequestedPositionPresentation(false);
    EXPECT_EQ(strip->requestedPosition(), 20) << "a release without a settlement changes nothing";
    // 19.6 is 0.4 s short of the target, too far to acknowledge it.
    strip->setPlaybackState(media(19.6, 100));
    EXPECT_EQ(strip->requestedPosition(), 20);
    strip->setPlaybackState(media(20.1, 100));
    EXPECT_FALSE(strip->hasRequestedPositionPresentation());
    EXPECT_EQ(strip->keyboardSeekBasePosition(), 20.1);
}

TEST_F(Strip, ASettlementEndsThePresentationAndTracesAFarOneAsAMismatch)
{
    test::TraceCapture capture;
    strip->setPlaybackState(media(10, 100));
    strip->presentRequestedPosition(20);
    // 20.35 still passes as the requested 20, while 30.36 for 30 is traced as a mismatch. Both end
    // the presentation, so a bad settlement cannot leave the strip showing a request.
    strip->positionOperationSettled(20.35);
    strip->presentRequestedPosition(30);
    strip->positionOperationSettled(30.36);
    EXPECT_FALSE(strip->hasRequestedPositionPresentation());
    const auto records = capture.stop({ "seek.requestedPositionInstalled", "seek.requestedPositionAcknowledged",
        "invariant.requestedPositionSettlementMismatch", "seek.requestedPositionRemoved" });
    EXPECT_EQ(test::names(records),
        (std::vector<std::string> { "seek.requestedPositionInstalled", "seek.requestedPositionAcknowledged",
            "seek.requestedPositionRemoved", "seek.requestedPositionInstalled",
            "invariant.requestedPositionSettlementMismatch", "seek.requestedPositionAcknowledged",
            "seek.requestedPositionRemoved" }));
    // The first presentation leaves records 0 to 2 and the second begins at 3, so the mismatch is
    // at 4 and its acknowledgement at 5. The playback state has stayed at 10 all along.
    const auto& mismatch = records.at(4);
    EXPECT_EQ(mismatch.category, PlaybackTraceCategory::presentation);
    EXPECT_EQ(mismatch.requestedPosition, 30);
    EXPECT_EQ(mismatch.position, 10) << "the displayed position";
    EXPECT_EQ(mismatch.payload.at("settledPosition"), PlaybackTraceValue(30.36));
    EXPECT_EQ(records.at(5).payload.at("reason"), PlaybackTraceValue("positionOperationSettled"));
    EXPECT_EQ(records.at(5).position, 30.36);
    // The records of one presentation share an operation id, and the next presentation takes
    // another.
    EXPECT_EQ(records.at(0).operationID, records.at(2).operationID);
    EXPECT_NE(records.at(0).operationID, records.at(3).operationID);
}

TEST_F(Strip, TheLaterOfTwoSettlementsWhileHeldAppliesOnRelease)
{
    test::TraceCapture capture;
    strip->setPlaybackState(media(10, 100));
    strip->presentRequestedPosition(20);
    strip->setKeepsRequestedPositionPresentation(true);
    // While the request is held, a settlement is stored instead of applied, and a later one
    // replaces it. Had 21 been applied, a mismatch would be in the trace.
    strip->positionOperationSettled(21);
    strip->positionOperationSettled(20.1);
    EXPECT_EQ(strip->requestedPositionSettlement(), 20.1);
    // The stored settlement is where a seek departs from; with true as the second argument the
    // position passed in is used instead.
    EXPECT_EQ(strip->seekHistoryDeparturePosition(33, false), 20.1);
    EXPECT_EQ(strip->seekHistoryDeparturePosition(33, true), 33);
    // This ends the hold and applies the stored settlement in one step.
    strip->requestedPositionAnimationSettled();
    EXPECT_FALSE(strip->hasRequestedPositionPresentation());
    const auto records = capture.stop({ "seek.requestedPositionAcknowledged", "invariant.requestedPositionSettlementMismatch" });
    ASSERT_EQ(records.size(), 1u) << "20.1 lies within the tolerance";
    EXPECT_EQ(records[0].position, 20.1);
}

TEST_F(Strip, OtherMediaCancelsTheRequest)
{
    test::TraceCapture capture;
    strip->setPlaybackState(media(10, 100));
    strip->presentRequestedPosition(150);
    EXPECT_EQ(strip->requestedPosition(), 100) << "shown at the duration";
    // Without a settlement the same call that gave back 33 above falls back to the origin of the
    // request.
    EXPECT_EQ(strip->seekHistoryDeparturePosition(33, true), 10) << "the origin";
    // The other path alone makes this a different medium, so the request is cancelled and not
    // compared with the new position.
    strip->setPlaybackState(media(0, 50, "/media/other.mp4"));
    EXPECT_FALSE(strip->hasRequestedPositionPresentation());
    const std::vector<std::string> expected { "seek.requestedPositionInstalled", "seek.requestedPositionCancelled",
        "seek.requestedPositionRemoved" };
    const auto records = capture.stop(expected);
    EXPECT_EQ(test::names(records), expected);
    // The installation is traced with the raw 150, the cancellation with the 100 that was shown.
    EXPECT_EQ(records.at(0).requestedPosition, 150) << "as passed, before the clamp";
    EXPECT_EQ(records.at(0).position, 10) << "the origin";
    EXPECT_EQ(records.at(1).requestedPosition, 100);
}

TEST_F(Strip, TakesAnOperationIdForEachPresentationWithoutATraceSession)
{
    strip->setPlaybackState(media(10, 100));
    strip->presentRequestedPosition(20);
    const auto first = strip->requestedPositionOperationID();
    strip->presentRequestedPosition(30);
    EXPECT_EQ(strip->requestedPositionOperationID(), first) << "a later request of the same presentation";
    EXPECT_EQ(strip->requestedPositionOrigin(), 10);
    // Beginning anew drops the id without taking another; the next request takes it. The
    // difference of exactly 1 at the end shows that neither the repeated request nor this call
    // used one up.
    strip->beginRequestedPositionPresentation();
    EXPECT_FALSE(strip->requestedPositionOperationID());
    strip->presentRequestedPosition(40);
    ASSERT_TRUE(first && strip->requestedPositionOperationID());
    EXPECT_EQ(*strip->requestedPositionOperationID(), *first + 1);
}

TEST_F(Strip, BadRequestsAreShownWithinTheMedia)
{
    strip->setPlaybackState(media(10, 100));
    // The values are held to 0 and the duration, and one that is not a number becomes 0. 800
    // pixels over 100 s give the factor 8 below.
    for (const auto& [requested, shown] : { std::pair(nan, 0.0), std::pair(infinity, 100.0), std::pair(-infinity, 0.0),
             std::pair(-4.0, 0.0) }) {
        strip->presentRequestedPosition(requested);
        EXPECT_EQ(strip->requestedPosition(), shown) << requested;
        frameClock.fire();
        EXPECT_EQ(strip->playheadCentre().x(), shown * 8) << requested;
    }
    strip->setPlaybackState(media(10, nan, "/media/other.mp4"));
    strip->presentRequestedPosition(20);
    EXPECT_EQ(strip->requestedPosition(), 0) << "a duration that is not a number counts as none";
}

TEST_F(Strip, ADirectScrubResolutionReplacesOnlyTheSameRequest)
{
    strip->setPlaybackState(media(10, 100));
    strip->presentRequestedPosition(20);
    // A resolution pairs the requested position with the one found for it. 21 is not the current
    // request of 20, so it counts as stale and is ignored.
    strip->resolveDirectScrubPosition({ 21, 22 });
    EXPECT_EQ(strip->requestedPosition(), 20);
    strip->resolveDirectScrubPosition({ 20, 19.96 });
    EXPECT_EQ(strip->requestedPosition(), 19.96);
}

// MARK: - The drawn playhead

TEST_F(Strip, ReportsTheDrawnPlayheadOnlyWhileItIsOnScreen)
{
    showWindow();
    strip->setPlaybackState(media(10, 100));
    // The presentation's 25 is what gets drawn and reported, not the 10 of the playback state.
    strip->setPlayheadPresentation(pausedAt(25));
    frameClock.fire();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].position, 25);
    EXPECT_EQ(samples[0].source, strip->playheadPresentation()->source);
    EXPECT_EQ(strip->displayedPlayheadPosition(), 25);

    // Each case must silence both the direct query and the report of a frame tick. Its undo has to
    // bring the sample back, as the next case starts from a strip that reports.
    const auto noSampleWhen = [&](const char* name, const std::function<void()>& change,
                                  const std::function<void()>& undo) {
        change();
        EXPECT_FALSE(strip->presentedPlayheadSample()) << name;
        samples.clear();
        frameClock.fire();
        EXPECT_TRUE(samples.empty()) << name;
        undo();
        EXPECT_TRUE(strip->presentedPlayheadSample()) << name << ", undone";
    };
    noSampleWhen(
        "requested", [&] { strip->presentRequestedPosition(50); },
        [&] { strip->clearRequestedPositionPresentation(true); });
    noSampleWhen(
        "no presentation", [&] { strip->setPlayheadPresentation(std::nullopt); },
        [&] { strip->setPlayheadPresentation(pausedAt(25)); });
    noSampleWhen(
        "hidden", [&] { strip->setVisuallyShown(false), scheduler.advance(1); },
        [&] { strip->setVisuallyShown(true); });
    noSampleWhen(
        "no width", [&] { strip->resize(0, 60); }, [&] { strip->resize(800, 60); });
    noSampleWhen(
        "off screen", [&] { root.hide(); }, [&] { showWindow(); });
}

TEST_F(Strip, ThePlayheadTargetLagIsTheTimeOfOneDevicePixel)
{
    strip->resize(1200, 60);
    // The lag is duration / width: 600 / 1200 is 0.5, and 3600 / 1200 would be 3 but is held at 1.
    // A duration that is negative, endless or not a number gives 0, whereas a strip without width
    // gives the upper bound.
    const std::pair<double, double> cases[] = { { 600, 0.5 }, { 3600, 1 }, { nan, 0 }, { -5, 0 }, { infinity, 0 } };
    for (const auto& [duration, lag] : cases) {
        strip->setPlaybackState(media(0, duration));
        EXPECT_EQ(strip->playheadTargetLag(), lag) << duration;
    }
    strip->setPlaybackState(media(0, 600));
    strip->resize(0, 60);
    EXPECT_EQ(strip->playheadTargetLag(), 1);
}

// MARK: - Painting

TEST_F(Strip, BadOpacitiesPaintWithinTheStrip)
{
    changePolicy([](auto& configuration) {
        configuration.controls.playedHighlightAlpha = 7;
        configuration.controls.progressLineAlpha = nan;
        configuration.controls.playedHighlightFalloff = -50;
        configuration.controls.progressLineFalloff = nan;
    });
    // The view is made after the policy change, so it has these values from the start.
    ControlsView painted(scheduler, frameClock, &root);
    painted.setGeometry(0, 540, 800, 60);
    painted.setPlaybackState(media(50, 100));
    frameClock.fire();
    // A falloff that is negative or not a number counts as 0, which leaves an empty frame at the
    // playhead, x 400.
    EXPECT_EQ(painted.playedHighlightFrame(), QRectF(400, 0, 0, 60));
    EXPECT_EQ(painted.progressLineFrame(), QRectF(400, 0, 0, 1));
    QImage image(800, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    painted.render(&image);
    // With the ordinary falloff of 200 the highlight would cover 200 to 400, so a pixel at 300
    // that is still black shows that nothing was drawn there.
    EXPECT_EQ(qRed(image.pixel(300, 30)), 0);
}

} // namespace
} // namespace orvan
