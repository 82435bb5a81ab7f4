// The heads-up views on the offscreen platform: the status line, the volume
// indicator, the playhead and the transport glyph, on the manual clock and a
// fake frame clock.
#include "FakeDisplayLink.hpp"
#include "ManualScheduler.hpp"
#include "NonNumberValues.hpp"
#include "PlayheadPixels.hpp"
#include "Policy/AppPolicy.hpp"
#include "PolicyOverride.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"
#include "Window/Views/HUD/HUDForegroundShadow.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"
#include "Window/Views/ScrubberPlayheadView.hpp"
#include "Window/Views/TransportGlyph.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvan {
namespace {

using test::nan;

using test::WithPolicy;

// The symbol name decides both the drawn symbol and the width. A name with no matching symbol
// gives nullopt, and the text is then measured as if no symbol had been asked for.
TEST(HUDFeedbackText, PutsAKnownSymbolAndASpaceBeforeTheTextAndAnUnknownOneNotAtAll)
{
    const QFontMetricsF metrics(HUDFeedbackText::font());
    const HUDText audio = HUDFeedbackText::make(QStringLiteral("Audio"), QStringLiteral("waveform"));
    EXPECT_EQ(audio.symbol, HUDSymbol::waveform);
    EXPECT_EQ(audio.text, QStringLiteral("Audio"));
    // A known symbol adds 14 and the advance of one space to the text's own advance. The advances
    // are floating-point sums, hence the small tolerance.
    EXPECT_NEAR(HUDFeedbackText::drawnWidth(audio),
        14 + metrics.horizontalAdvance(QLatin1Char(' ')) + metrics.horizontalAdvance(QStringLiteral("Audio")), 1e-6);

    const HUDText unknown = HUDFeedbackText::make(QStringLiteral("Audio"), QStringLiteral("speaker.wave.2"));
    EXPECT_EQ(unknown.symbol, std::nullopt);
    EXPECT_EQ(unknown.text, QStringLiteral("Audio")) << "no space either";
    EXPECT_NEAR(HUDFeedbackText::drawnWidth(unknown), metrics.horizontalAdvance(QStringLiteral("Audio")), 1e-6);

    EXPECT_EQ(HUDFeedbackText::make(QStringLiteral("x"), QStringLiteral("captions.bubble")).symbol,
        HUDSymbol::captionsBubble);
    EXPECT_EQ(HUDFeedbackText::font().pixelSize(), 14);
}

// The drawing keeps one rendered image and reuses it while the key and the rectangle stay the
// same, so a caller must change the key whenever the painted content changes. The paint function
// itself cannot be compared.
TEST(HUDShadowedDrawing, MakesItsImageAgainOnlyWhenWhatItDrawsChanges)
{
    QImage target(100, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    QPainter painter(&target);
    HUDShadowedDrawing drawing;
    const HUDShadow shadow = HUDForegroundShadow::make();
    const auto paint = [](QPainter& inner) { inner.fillRect(QRectF(10, 10, 20, 10), Qt::white); };
    drawing.draw(painter, QRectF(10, 10, 20, 10), QStringLiteral("a"), shadow, paint);
    drawing.draw(painter, QRectF(10, 10, 20, 10), QStringLiteral("a"), shadow, paint);
    // Two identical calls cost one rendering.
    EXPECT_EQ(drawing.renderCount(), 1);
    drawing.draw(painter, QRectF(10, 10, 20, 10), QStringLiteral("b"), shadow, paint);
    drawing.draw(painter, QRectF(10, 10, 21, 10), QStringLiteral("b"), shadow, paint);
    // The new key "b" makes the second rendering, and the rectangle that grew from 20 to 21 wide
    // under the same key makes the third.
    EXPECT_EQ(drawing.renderCount(), 3);
    // The painter is ended before the image is read back. The pixel at 15, 15 lies inside the
    // white rectangle, which spans x 10 to 30 and y 10 to 20.
    painter.end();
    EXPECT_EQ(target.pixelColor(15, 15), QColor(Qt::white));
}

// Gives each test a status view 800 wide and 60 high on clocks that move only when the test moves
// them, so every moment of a fade can be inspected.
class StatusDisplay : public WithPolicy {
protected:
    StatusDisplay() { status.resize(800, 60); }

    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
    // Declared after the scheduler and the frame clock because it is built on references to both.
    // Members are destroyed in reverse order, so the view goes first.
    StatusDisplayView status { scheduler, frameClock };
};

TEST_F(StatusDisplay, ExpiringWithoutAMessageChangesNothing)
{
    status.setDefaultText(QStringLiteral("Film.mp4"));
    status.expireTemporary();
    // A running fade would hold a subscription on the frame clock, so a count of 0 shows that none
    // was started.
    EXPECT_EQ(frameClock.subscriberCount(), 0u) << "no fade";
    // One second is longer than a 0.333 s fade, so a completion scheduled by mistake would have
    // run by now and changed the text.
    scheduler.advance(1);
    EXPECT_EQ(status.displayedText(), QStringLiteral("Film.mp4"));
    EXPECT_EQ(status.labelPresentationAlpha(), 1);
}

// A new message must cancel the fade of the one before it. Otherwise the old completion would
// clear or replace the new text at the moment the old fade was due to end.
TEST_F(StatusDisplay, AMessageDuringAFadeStaysAtFullAlphaAndTheOldCompletionDoesNothing)
{
    status.showTemporary(QStringLiteral("Audio"), QStringLiteral("waveform"));
    EXPECT_EQ(status.displayedText(), QStringLiteral("Audio"));
    EXPECT_EQ(status.displayedSymbol(), HUDSymbol::waveform);
    status.expireTemporary();
    // 0.15 s is inside the 0.333 s fade, so the alpha is strictly between 0 and 1.
    scheduler.advance(0.15);
    EXPECT_LT(status.labelPresentationAlpha(), 1);
    EXPECT_GT(status.labelPresentationAlpha(), 0);
    status.showTemporary(QStringLiteral("Subtitles off"));
    EXPECT_EQ(status.labelPresentationAlpha(), 1);
    // Moves well past the time at which the abandoned fade would have completed. The new text must
    // still be there.
    scheduler.advance(1);
    EXPECT_EQ(status.displayedText(), QStringLiteral("Subtitles off"));
    // The second message was given no symbol, and the waveform of the first must not carry over to
    // it.
    EXPECT_EQ(status.displayedSymbol(), std::nullopt);
    EXPECT_EQ(status.labelPresentationAlpha(), 1);
}

// Clearing drops the message and the default text together and stops the fade. The alpha goes back
// to 1, so the label is hidden by being empty and not by being transparent.
TEST_F(StatusDisplay, ClearingDuringAFadeLeavesAnEmptyLabelAtFullAlpha)
{
    status.setDefaultText(QStringLiteral("Film.mp4"));
    status.showTemporary(QStringLiteral("Audio"));
    status.expireTemporary();
    scheduler.advance(0.15);
    status.clearImmediately();
    EXPECT_EQ(status.labelPresentationAlpha(), 1);
    EXPECT_TRUE(status.isLabelHidden());
    // Runs past the end of the interrupted fade, whose completion would otherwise bring the
    // default text back.
    scheduler.advance(1);
    EXPECT_EQ(status.labelPresentationAlpha(), 1);
    EXPECT_EQ(status.displayedText(), std::nullopt);
    EXPECT_EQ(status.defaultText(), std::nullopt);
}

// A default text set while a message shows is only stored. It takes the label after the message
// has faded out, and then fades in itself, so the change takes two fades of 0.333 s.
TEST_F(StatusDisplay, ADefaultWrittenUnderAMessageFadesInAfterIt)
{
    status.showTemporary(QStringLiteral("Audio"));
    status.setDefaultText(QStringLiteral("Film.mp4"));
    EXPECT_EQ(status.displayedText(), QStringLiteral("Audio"));
    status.expireTemporary();
    // Lands exactly on the end of the fade-out, where the text is swapped. The alpha is then near
    // 0 because the fade-in has only just begun.
    scheduler.advance(0.333);
    scheduler.runDue();
    EXPECT_EQ(status.displayedText(), QStringLiteral("Film.mp4"));
    EXPECT_LT(status.labelPresentationAlpha(), 0.05) << "it fades in from 0";
    // 0.34 s is slightly more than the 0.333 s fade-in, so the alpha must have arrived at exactly
    // 1.
    scheduler.advance(0.34);
    EXPECT_EQ(status.labelPresentationAlpha(), 1);

    // Without a default text the label ends empty at alpha 1, hidden.
    status.clearImmediately();
    status.showTemporary(QStringLiteral("Audio"));
    status.expireTemporary();
    // 0.4 s is past the 0.333 s fade-out, but a fade-in begun after it would still be running
    // until 0.666 s. An alpha of 1 therefore shows that no fade-in was started for an empty label.
    scheduler.advance(0.4);
    EXPECT_EQ(status.labelPresentationAlpha(), 1);
    EXPECT_TRUE(status.isLabelHidden());
}

TEST_F(StatusDisplay, PlacesTheLabelAndHidesItWhenTooNarrow)
{
    status.showTemporary(QStringLiteral("Audio"));
    // The width is half the view less 45: 800 / 2 - 45 = 355.
    EXPECT_EQ(status.labelFrame(), QRectF(10, 28, 355, 20));
    EXPECT_FALSE(status.isLabelHidden());
    // 150 / 2 - 45 leaves 30, which is under the minimum of 40. The label is then hidden, and no
    // text is reported even though the message has not expired.
    status.resize(150, 60);
    EXPECT_TRUE(status.isLabelHidden()) << "30 available, below 40";
    EXPECT_EQ(status.displayedText(), std::nullopt);
    // 40 / 2 - 45 would be -25, and the width is held at 0.
    status.resize(40, 60);
    EXPECT_EQ(status.labelFrame().width(), 0) << "never negative";
}

// Every ordered comparison with NaN is false, so the minimum needs a defined meaning. It counts as
// 0 here: a label 30 wide stays visible, where the usual minimum of 40 would hide it.
TEST_F(StatusDisplay, ANonNumberMinimumWidthCountsAsNone)
{
    // The fixture has already built the view, so the view has to read the minimum when it lays out
    // the label, not once in its constructor.
    changePolicy([](auto& configuration) { configuration.controls.statusMinimumWidth = nan; });
    status.showTemporary(QStringLiteral("Audio"));
    status.resize(150, 60);
    EXPECT_FALSE(status.isLabelHidden());
    EXPECT_EQ(status.labelFrame(), QRectF(10, 28, 30, 20));
    // 80 / 2 - 45 is -5. Without a minimum, a negative width still hides the label.
    status.resize(80, 60);
    EXPECT_TRUE(status.isLabelHidden()) << "a negative room hides it";
    EXPECT_EQ(status.labelFrame().width(), 0);
}

// The hit area is the text as drawn, not the 355 wide label frame, so empty space to the right of
// the text stays free for what lies beneath.
TEST_F(StatusDisplay, ClaimsOnlyTheDrawnTextWhileVisible)
{
    status.showTemporary(QStringLiteral("Audio"), QStringLiteral("waveform"));
    const double textWidth = HUDFeedbackText::drawnWidth(HUDFeedbackText::make("Audio", QStringLiteral("waveform")));
    // Two pixels inside the end of the text, at half the label's height: 28 + 20 / 2 = 38.
    const QPointF inText(10 + textWidth - 2, 38);
    EXPECT_TRUE(status.isContentHit(inText));
    EXPECT_FALSE(status.isContentHit(QPointF(10 + textWidth + 2, 38))) << "beyond the drawn width";
    // The label spans y 28 to 48, so 27 and 49 are each one pixel outside it.
    EXPECT_FALSE(status.isContentHit(QPointF(20, 27)));
    EXPECT_FALSE(status.isContentHit(QPointF(20, 49)));
    // The view claims nothing at an opacity of 0.01 and claims its text again at 0.02.
    status.setOpacity(0.01);
    EXPECT_FALSE(status.isContentHit(inText));
    status.setOpacity(0.02);
    EXPECT_TRUE(status.isContentHit(inText));
    // Rounding to whole pixels moves the point by at most half a pixel, which the margin of two
    // pixels absorbs.
    EXPECT_TRUE(status.claimsPoint(inText.toPoint()));
    status.resize(150, 60);
    EXPECT_FALSE(status.isContentHit(QPointF(12, 38))) << "a hidden label";
}

// The label's own fade counts for hits as the view's opacity does: once its alpha is 0.01 or less,
// the text can no longer be hit although it has not been removed yet.
TEST_F(StatusDisplay, AFadedLabelClaimsNothing)
{
    status.showTemporary(QStringLiteral("Audio"));
    status.expireTemporary();
    // Ease in, ease out: at 0.32 of 0.333 s about 0.2 % is left.
    scheduler.advance(0.32);
    EXPECT_LE(status.labelPresentationAlpha(), 0.01);
    EXPECT_FALSE(status.isContentHit(QPointF(12, 38)));
}

// The label shows a rounded percentage, while the gauge uses the exact fraction. Both are bounded
// to 0 to 100 %, and NaN counts as 0.
TEST(VolumeIndicatorPresentation, RoundsAndBoundsTheVolume)
{
    struct Case {
        double volume;
        const char* label;
        double fraction;
    };
    // 12.5 and 49.5 show that a half rounds up in the label but not in the gauge: "13%" goes with
    // 0.125. 100.4 rounds to 100, and its fraction must be cut to 1 as well.
    for (const Case& each : { Case { 12.5, "13%", 0.125 }, Case { 100.4, "100%", 1 }, Case { 150, "100%", 1 },
             Case { -5, "0%", 0 }, Case { nan, "0%", 0 }, Case { 49.5, "50%", 0.495 } }) {
        const VolumeIndicatorPresentation shown { each.volume, false };
        EXPECT_EQ(shown.labelText(), QLatin1String(each.label)) << each.volume;
        EXPECT_DOUBLE_EQ(shown.fraction(), each.fraction) << each.volume;
        EXPECT_DOUBLE_EQ(shown.levelHeight(100), each.fraction * 100) << each.volume;
        // The label is 18 high, so in a gauge of 100 it can travel 100 - 18 = 82 without leaving
        // it. At 12.5 % it sits at 10.25.
        EXPECT_DOUBLE_EQ(shown.labelY(100), each.fraction * 82) << each.volume;
        const VolumeIndicatorPresentation muted { each.volume, true };
        // Muting empties the gauge only. The label goes on showing where the volume stands.
        EXPECT_EQ(muted.levelHeight(100), 0);
        EXPECT_DOUBLE_EQ(muted.labelY(100), each.fraction * 82) << "the label keeps its height";
    }
}

// The root widget is the indicator's parent and deletes it, so the raw pointer needs no delete.
// The clocks are declared before the root and therefore outlive the indicator.
class VolumeIndicator : public WithPolicy {
protected:
    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
    QWidget root;
    VolumeIndicatorView* indicator = new VolumeIndicatorView(scheduler, frameClock, &root);
};

TEST_F(VolumeIndicator, RestsAtTheRightEdgeAboveTheStrip)
{
    struct Case {
        QSizeF container;
        QRectF frame;
    };
    // Each frame is 60 wide and ends 10 from the right edge: 800 - 60 - 10 = 730. In the three
    // larger containers it is 100 high and centred, (600 - 100) / 2 = 250. At heights of 150 and
    // 200 it shrinks to a third, 50 and 66.7, and sits above the centre. At 90 a third would be
    // 30, but only 10 is left.
    for (const Case& each : {
             Case { { 800, 600 }, { 730, 250, 60, 100 } },
             Case { { 640, 360 }, { 570, 130, 60, 100 } },
             Case { { 1280, 720 }, { 1210, 310, 60, 100 } },
             Case { { 400, 150 }, { 330, 25, 60, 50 } },
             Case { { 500, 200 }, { 430, 50, 60, 200.0 / 3 } },
             Case { { 300, 90 }, { 230, 10, 60, 10 } },
         }) {
        const QRectF frame = VolumeIndicatorGeometry::frame(each.container);
        EXPECT_NEAR(frame.x(), each.frame.x(), 1e-9) << each.container.width();
        EXPECT_NEAR(frame.y(), each.frame.y(), 1e-9) << each.container.width();
        EXPECT_NEAR(frame.width(), each.frame.width(), 1e-9) << each.container.width();
        EXPECT_NEAR(frame.height(), each.frame.height(), 1e-9) << each.container.width();
    }
}

// A negative or NaN maximum must end as a size of 0, because a bad number would otherwise pass
// into the widget's geometry.
TEST_F(VolumeIndicator, ABadMaximumSizeGivesAnEmptyIndicator)
{
    for (const QSizeF bad : { QSizeF(-60, -100), QSizeF(nan, nan) }) {
        changePolicy([bad](auto& configuration) {
            configuration.volume.indicator.maximumSize = { bad.width(), bad.height() };
        });
        const QRectF frame = VolumeIndicatorGeometry::frame({ 800, 600 });
        EXPECT_EQ(frame.width(), 0) << bad.width();
        EXPECT_EQ(frame.height(), 0) << bad.width();
        indicator->layout(QRectF(0, 0, 800, 600));
        EXPECT_EQ(indicator->size(), QSize(0, 0));
        // Even the origin, which belongs to any widget with a size, is not claimed by an empty
        // one.
        EXPECT_FALSE(indicator->claimsPoint(QPoint(0, 0)));
    }
}

// Appearance starts, and dismissal ends, 10 to the right of the resting place. Arriving eases out
// and leaving eases in. With translation off, the offset is 0 in both directions.
TEST_F(VolumeIndicator, TransitionPlansSlideFromTheRightUnlessTranslationIsOff)
{
    using Timing = VolumeIndicatorTransitionTiming;
    EXPECT_EQ(VolumeIndicatorTransitionPlan::appearanceStart(true), (VolumeIndicatorTransitionPlan { 10, 0, Timing::easeOut }));
    EXPECT_EQ(VolumeIndicatorTransitionPlan::dismissalTarget(true), (VolumeIndicatorTransitionPlan { 10, 0, Timing::easeIn }));
    EXPECT_EQ(VolumeIndicatorTransitionPlan::appearanceStart(false).xOffset, 0);
    EXPECT_EQ(VolumeIndicatorTransitionPlan::dismissalTarget(false).xOffset, 0);
    EXPECT_EQ(curveOf(Timing::easeIn), AnimationCurve::easeIn);
    EXPECT_EQ(curveOf(Timing::easeOut), AnimationCurve::easeOut);
}

// A layout during a transition settles it: the slide and the fade stop at their end values, so a
// resized window never leaves the indicator between two places.
TEST_F(VolumeIndicator, LayoutEndsTheSlideAndFadeAtTheRestingFrame)
{
    root.resize(800, 600);
    indicator->layout(root.rect());
    EXPECT_EQ(indicator->geometry(), QRect(730, 250, 60, 100));
    EXPECT_EQ(indicator->restingFrame(), QRectF(730, 250, 60, 100));

    // Sliding in from the right while fading in.
    indicator->setOffset(10);
    EXPECT_EQ(indicator->geometry(), QRect(740, 250, 60, 100));
    // The alpha is set to 0 first because the animation starts from the current value. Without
    // this line there would be nothing to fade.
    indicator->opacity().setValue(0);
    indicator->opacity().animate(1, 0.333, AnimationCurve::easeOut);
    indicator->animateOffset(0, 0.333, AnimationCurve::easeOut);
    // 0.1 s is inside the 0.333 s slide. The frame is fired after the time has moved, so the
    // geometry is updated for the new time.
    scheduler.advance(0.1);
    frameClock.fire();
    EXPECT_GT(indicator->geometry().x(), 730);
    EXPECT_LT(indicator->geometry().x(), 740);
    indicator->layout(root.rect());
    EXPECT_FALSE(indicator->isHidden()) << "a visible one only moves";
    EXPECT_EQ(indicator->geometry(), QRect(730, 250, 60, 100));
    EXPECT_EQ(indicator->opacity().presentationValue(), 1);
    // Neither the slide nor the fade may keep the frame clock busy after the layout has ended
    // them.
    EXPECT_EQ(frameClock.subscriberCount(), 0u);

    // One that had faded out completely stays hidden, at alpha 1.
    indicator->opacity().setValue(0);
    indicator->layout(root.rect());
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_EQ(indicator->opacity().value(), 1);
    EXPECT_EQ(indicator->geometry(), QRect(730, 250, 60, 100));
}

// Points are in the indicator's own coordinates, 60 by 100. The gap between the label and the
// gauge passes clicks through.
TEST_F(VolumeIndicator, ClaimsTheGaugeAndTheLabelTextOnly)
{
    root.resize(800, 600);
    indicator->layout(root.rect());
    indicator->setVolume(50);
    // Label box at 50 %: y 41, 18 high, right edge at 46.
    EXPECT_TRUE(indicator->claimsPoint(QPoint(57, 5)));
    // The gauge is claimed over its full height, above and below the level, so both y 5 and y 95
    // count at a volume of 50.
    EXPECT_TRUE(indicator->claimsPoint(QPoint(57, 95)));
    // Two pixels inside the label's right edge at 46, and within its rows 41 to 59.
    EXPECT_TRUE(indicator->claimsPoint(QPoint(44, 50)));
    EXPECT_FALSE(indicator->claimsPoint(QPoint(50, 50))) << "between label and gauge";
    EXPECT_FALSE(indicator->claimsPoint(QPoint(2, 50))) << "left of the text";
    EXPECT_FALSE(indicator->claimsPoint(QPoint(44, 20))) << "above the label";
    indicator->hide();
    EXPECT_FALSE(indicator->claimsPoint(QPoint(57, 5)));
}

// Holds only the clocks. Each test builds its own playhead, so it can change the policy
// beforehand.
class Playhead : public WithPolicy {
protected:
    test::ManualScheduler scheduler;
    test::FakeDisplayLink frameClock;
};

// Hovering sets the larger diameter in one step, and leaving shrinks it over 0.333 s. Each shrink
// begins at the diameter on screen, so quick pointer movements never make the disc jump outwards.
TEST_F(Playhead, GrowsAtOnceAndShrinksFromTheSizeOnScreen)
{
    ScrubberPlayheadView playhead(scheduler, frameClock);
    EXPECT_EQ(playhead.extent(), 6);
    EXPECT_EQ(playhead.size(), QSize(14, 14));
    EXPECT_EQ(playhead.presentationDiameter(), 5);

    playhead.setHovered(true);
    EXPECT_EQ(playhead.presentationDiameter(), 7);
    EXPECT_EQ(frameClock.subscriberCount(), 0u) << "growing does not animate";
    playhead.setHovered(false);
    // No time has passed since the pointer left, so the shrink is still at its starting diameter
    // of 7.
    EXPECT_EQ(playhead.presentationDiameter(), 7);
    scheduler.advance(0.1);
    const double shrinking = playhead.presentationDiameter();
    EXPECT_LT(shrinking, 7);
    EXPECT_GT(shrinking, 5);
    playhead.setHovered(true);
    EXPECT_EQ(playhead.presentationDiameter(), 7) << "within the shrink, hover is immediate";

    playhead.setHovered(false);
    scheduler.advance(0.1);
    const double midway = playhead.presentationDiameter();
    // Leaving a second time without a hover in between must not restart the shrink from 7.
    playhead.setHovered(false);
    EXPECT_DOUBLE_EQ(playhead.presentationDiameter(), midway) << "a new shrink starts from the size on screen";
    scheduler.advance(0.333);
    EXPECT_EQ(playhead.presentationDiameter(), 5);
    // The diameter follows the clock by itself, but the subscription is given up on a frame, so
    // one more is fired after the end.
    frameClock.fire();
    EXPECT_EQ(frameClock.subscriberCount(), 0u);
}

TEST_F(Playhead, IsFivePixelsWideAndSevenHovered)
{
    ScrubberPlayheadView playhead(scheduler, frameClock);
    // With a ratio of 1, device pixels equal the logical diameters of 5 and 7. At another ratio
    // the expected widths below would be wrong.
    ASSERT_EQ(playhead.devicePixelRatioF(), 1);
    EXPECT_NEAR(test::discWidthInDevicePixels(playhead), 5, 1);
    playhead.setHovered(true);
    EXPECT_NEAR(test::discWidthInDevicePixels(playhead), 7, 1);
}

TEST_F(Playhead, BadDiametersGiveAnEmptyDiscNotANegativeOne)
{
    // Changed before the playhead is built, so that it never sees good values. Both NaN and -7
    // must end as a diameter of 0, hovered or not.
    changePolicy([](auto& configuration) {
        configuration.controls.playheadSize = nan;
        configuration.controls.playheadHoverSize = -7;
    });
    ScrubberPlayheadView playhead(scheduler, frameClock);
    EXPECT_EQ(playhead.extent(), 3);
    EXPECT_EQ(playhead.presentationDiameter(), 0);
    playhead.setHovered(true);
    EXPECT_EQ(playhead.presentationDiameter(), 0);
}

TEST(TransportGlyph, DrawsTheArtworkAsAWhiteSilhouetteAndNothingWithoutIt)
{
    ASSERT_NE(TransportGlyph::playArtwork(), nullptr);
    ASSERT_NE(TransportGlyph::pauseArtwork(), nullptr);
    // The description stored in the image tells the play artwork from any other picture that might
    // load in its place.
    EXPECT_EQ(TransportGlyph::playArtwork()->text(QStringLiteral("Description")), QStringLiteral("Play"));
    EXPECT_EQ(TransportGlyph::whiteSilhouette(QStringLiteral("/nonexistent/ControlPlay.png")), std::nullopt);

    const QImage& play = *TransportGlyph::playArtwork();
    // A third across and halfway down lies inside the play triangle. The colour is replaced by
    // white, while the transparent corner checked next shows that the shape is kept.
    EXPECT_EQ(play.pixelColor(play.width() / 3, play.height() / 2), QColor(Qt::white)) << "the drawing is dark grey";
    EXPECT_EQ(play.pixelColor(play.width() - 2, 2).alpha(), 0);

    // Centred and raised by 2: the 28 px play glyph over a black strip.
    QImage strip(200, 60, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::black);
    QPainter painter(&strip);
    HUDShadowedDrawing cache;
    // The glyph is 28 high in a strip of 60. Centred it would start at 16, and raised by 2 it
    // covers y 14 to 42 and x 86 to 114. The pixel at 95, 28 is at its middle height.
    TransportGlyph::draw(painter, QRectF(0, 0, 200, 60), false, cache);
    painter.end();
    // Scaling and smoothing may leave the white slightly short of 255.
    EXPECT_GE(strip.pixelColor(95, 28).red(), 250);
    EXPECT_EQ(strip.pixelColor(95, 0).red(), 0) << "above the glyph";
    EXPECT_EQ(strip.pixelColor(95, 58).red(), 0) << "below the glyph and its shadow";
}

} // namespace
} // namespace orvan
