// The strip's precision label and time texts: speed, tracking rate and
// frame number with their symbols, the estimate that follows the playhead
// in one direction, the fade, and the right-hand time at the end.
#include "StripFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace orvan {
namespace {

using test::media;

// text() reads what the strip displays, so it is empty both when no content is set and when the
// text is hidden for lack of room.
class Precision : public test::StripFixture {
protected:
    std::optional<QString> text() const { return strip->displayedPrecisionText(); }
    std::optional<HUDSymbol> symbol() const { return strip->precisionLabel().text.symbol; }
    void estimateFrameNumbers()
    {
        changePolicy([](auto& configuration) { configuration.experimental.estimateFrameNumber = true; });
    }
    // 100 frames over 10 s.
    static PlaybackState counted(double position, std::int64_t frames = 100)
    {
        // Frames count from 0, so with the default count the estimate is round(position / 10 ×
        // 99): 5 s gives 50 and 10 s gives 99.
        PlaybackState state = media(position, 10);
        state.estimatedFrameCount = frames;
        return state;
    }
};

TEST_F(Precision, ShowsTheSpeedOrTheTrackingRateWithItsSymbol)
{
    struct Case {
        const char* name;
        std::function<void(ControlsView&)> show;
        const char* text;
        HUDSymbol symbol;
    };
    // The text carries the size of the rate, the symbol its direction. A rate up to the playback
    // speed gets the frame symbol of its direction and a faster one the plain symbol, so exactly 1
    // at speed 1 still counts as slow.
    const Case cases[] = {
        { "speed 1", [](auto& strip) { strip.showSpeed(1); }, "1×", HUDSymbol::playFill },
        { "speed 1.25", [](auto& strip) { strip.showSpeed(1.25); }, "1.25×", HUDSymbol::playFill },
        { "slower backward", [](auto& strip) { strip.showTracking(-0.5); }, "0.5×", HUDSymbol::backwardFrameFill },
        { "faster forward", [](auto& strip) { strip.showTracking(4); }, "4×", HUDSymbol::forwardFill },
        { "faster backward", [](auto& strip) { strip.showTracking(-2); }, "2×", HUDSymbol::backwardFill },
        { "at the speed", [](auto& strip) { strip.showTracking(1); }, "1×", HUDSymbol::forwardFrameFill },
    };
    strip->setPlaybackState(media(5, 10));
    for (const auto& each : cases) {
        // A tracking rate left from an earlier case would outrank a speed shown later, so clearing
        // it keeps the cases independent of their order.
        strip->clearTracking();
        each.show(*strip);
        EXPECT_EQ(text(), QString::fromUtf8(each.text)) << each.name;
        EXPECT_EQ(symbol(), each.symbol) << each.name;
    }
    strip->showTracking(-1.5);
    EXPECT_EQ(symbol(), HUDSymbol::backwardFill);
    PlaybackState faster = media(5, 10);
    faster.speed = 2;
    // No second showTracking() follows: the new state alone must make the strip compare the rate
    // again, 1.5 against 2 instead of 1.
    strip->setPlaybackState(faster);
    EXPECT_EQ(symbol(), HUDSymbol::backwardFrameFill) << "1.5 under speed 2 is slow motion";
}

TEST_F(Precision, ATrackingRateOutranksTheSpeedUntilItIsCleared)
{
    strip->showTracking(4);
    strip->showSpeed(2);
    EXPECT_EQ(text(), QStringLiteral("4×"));
    EXPECT_TRUE(strip->isTrackingRateDisplayed());
    strip->clearTracking();
    EXPECT_EQ(text(), QStringLiteral("2×"));
    EXPECT_EQ(symbol(), HUDSymbol::playFill);
}

TEST_F(Precision, AFrameNumberShowsOnlyWithTheExperimentOn)
{
    strip->setPlaybackState(counted(5));
    strip->showFrame(42);
    EXPECT_EQ(text(), std::nullopt);
    EXPECT_FALSE(strip->isFrameNumberDisplayed());
    estimateFrameNumbers();
    strip->showFrame(42);
    EXPECT_EQ(text(), QStringLiteral("~ 042"));
    EXPECT_EQ(symbol(), std::nullopt);
}

TEST_F(Precision, EstimatesTheFrameNumberFromThePosition)
{
    estimateFrameNumbers();
    int reports = 0;
    strip->onPresentedFrameChanged = [&] { ++reports; };
    strip->setPlaybackState(counted(5));
    strip->setPrecisionContent(ControlsView::PrecisionContent::frame());
    EXPECT_EQ(text(), QStringLiteral("~ 050")) << "round(0.5 × 99), half away from zero";
    // The callback follows changes of the number, not states: 50 and 99 make two reports, while 12
    // s is held at 99 again and adds none.
    EXPECT_EQ(reports, 1);
    strip->setPlaybackState(counted(10));
    EXPECT_EQ(text(), QStringLiteral("~ 099")) << "the end";
    strip->setPlaybackState(counted(12));
    EXPECT_EQ(text(), QStringLiteral("~ 099")) << "past the end";
    EXPECT_EQ(reports, 2);
    // Between states the estimate follows the drawn playhead.
    strip->presentRequestedPosition(2);
    // No new state comes here; the tick lays out the requested 2 s, and 0.2 × 99 = 19.8 gives 20.
    frameClock.fire();
    EXPECT_EQ(text(), QStringLiteral("~ 020"));

    strip->setPlaybackState(counted(5, 1500));
    strip->showFrame(42);
    EXPECT_EQ(text(), QStringLiteral("~ 0042")) << "as wide as the count";
    PlaybackState uncounted = counted(5);
    uncounted.estimatedFrameCount.reset();
    strip->setPlaybackState(uncounted);
    EXPECT_EQ(text(), std::nullopt) << "no frame count, no number";
}

TEST_F(Precision, AnEstimateFollowingForwardNeverRunsBack)
{
    estimateFrameNumbers();
    int reports = 0;
    strip->onPresentedFrameChanged = [&] { ++reports; };
    strip->setPlaybackState(counted(5));
    strip->showFrame(50);
    strip->followPlaybackFrame(KeyboardNavigationDirection::forward);
    reports = 0;
    // A lower estimate is ignored while following forward, so 48 leaves both the number and the
    // callback untouched.
    strip->setPlaybackState(counted(4.85)); // estimate 48
    EXPECT_EQ(text(), QStringLiteral("~ 050"));
    EXPECT_EQ(reports, 0);
    strip->setPlaybackState(counted(6)); // estimate 59
    EXPECT_EQ(text(), QStringLiteral("~ 059"));
    EXPECT_EQ(reports, 1);
    strip->followPlaybackFrame(KeyboardNavigationDirection::backward);
    // 0.7 × 99 gives 69, which lies ahead of 59 and is held back now that the direction is
    // backward.
    strip->setPlaybackState(counted(7));
    EXPECT_EQ(text(), QStringLiteral("~ 059")) << "nor forward while following backward";
}

TEST_F(Precision, ATextTooWideForItsRoomIsHiddenWhole)
{
    strip->resize(300, 60);
    strip->showSpeed(1.25);
    EXPECT_TRUE(strip->precisionLabel().isHidden);
    EXPECT_EQ(text(), std::nullopt);
    strip->resize(800, 60);
    // The text was kept while hidden: with the room back, a frame tick brings it up without
    // another showSpeed().
    frameClock.fire();
    EXPECT_EQ(text(), QStringLiteral("1.25×"));
}

TEST_F(Precision, AShowDuringTheFadeKeepsTheLabelAndTheOldFadeEndsNothing)
{
    strip->showSpeed(2);
    strip->expirePrecision();
    scheduler.advance(0.333 / 2);
    EXPECT_GT(strip->precisionOpacity(), 0);
    EXPECT_LT(strip->precisionOpacity(), 1);
    strip->showSpeed(3);
    EXPECT_EQ(strip->precisionOpacity(), 1) << "at once";
    // One second runs past the end of the fade begun before this show. If its completion still
    // took effect, it would clear 3× here.
    scheduler.advance(1);
    EXPECT_EQ(text(), QStringLiteral("3×"));
    EXPECT_EQ(strip->precisionOpacity(), 1);

    // An expiry left alone drops the content and puts the opacity back to 1, so that a later show
    // does not start at the faded value.
    strip->expirePrecision();
    scheduler.advance(1);
    EXPECT_EQ(text(), std::nullopt);
    EXPECT_EQ(strip->precisionContent(), ControlsView::PrecisionContent::none());
    EXPECT_EQ(strip->precisionOpacity(), 1) << "ready for the next show";
}

TEST_F(Precision, ATrackingRateSurvivesTheFade)
{
    strip->showTracking(4);
    strip->expirePrecision();
    scheduler.advance(1);
    EXPECT_EQ(text(), QStringLiteral("4×"));
    EXPECT_EQ(strip->precisionOpacity(), 1);
}

TEST_F(Precision, TheRemainingTimeNeverGoesBelowZero)
{
    for (const double position : { 100.0, 120.0 }) {
        strip->setPlaybackState(media(position, 100));
        frameClock.fire();
        // At 120 of 100 s the difference would be -20 s; it is held at zero and the minus sign
        // stays.
        EXPECT_EQ(strip->displayedRightTimeText(), QString::fromUtf8("\u22120:00")) << position;
    }
    strip->setShowsTotalTime(true);
    EXPECT_EQ(strip->displayedRightTimeText(), QStringLiteral("1:40"));
}

TEST(PrecisionTexts, FrameNumbersStayWithinTheCount)
{
    EXPECT_EQ(PrecisionDisplay::frameNumberText(42, 1500), "~ 0042");
    // Numbers run from 0 to the count less one, so 1500 of 1500 becomes 1499 and -3 becomes 0. The
    // third argument, where given, sets the width: 5 digits below instead of the count's 3.
    EXPECT_EQ(PrecisionDisplay::frameNumberText(1500, 1500), "~ 1499");
    EXPECT_EQ(PrecisionDisplay::frameNumberText(-3, 100), "~ 000");
    EXPECT_EQ(PrecisionDisplay::frameNumberText(7, 100, 5), "~ 00007");
    PlaybackState state = media(5, 0);
    state.estimatedFrameNumber = 17;
    EXPECT_EQ(PrecisionDisplay::estimatedFrameNumber(state, 5, 100), 17) << "no duration: the state's own estimate";
    state.duration = 10;
    // Once there is a duration the state's own 17 no longer matters, and a position that is not a
    // number counts as the start.
    EXPECT_EQ(PrecisionDisplay::estimatedFrameNumber(state, std::nan(""), 100), 0);
}

} // namespace
} // namespace orvan
