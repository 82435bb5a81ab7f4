/*
 * Checks how a forward pause is kept from pulling the playhead back. The protection remembers the
 * furthest position drawn by samples that belong to the pause or to the run it ended, then
 * compares it with where the engine settled: no result means the pause stands, a value is the
 * position to correct to. The correction in progress is remembered, so an attempt that falls short
 * can be followed by one that aims further. The fixture builds the tokens and samples, whose
 * session, generation and rate decide whether a position counts at all.
 */
#include "Playback/Movement/ForwardPauseProtection.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace orvan {
namespace {

using Source = PlaybackPlayheadSource;

class ForwardPause : public ::testing::Test {
protected:
    TransportOperationToken token(std::uint64_t generation, const MediaSessionID& session) const
    {
        return TransportOperationToken(session, TransportGeneration(generation));
    }
    TransportOperationToken token(std::uint64_t generation) const { return token(generation, media); }
    PresentedPlayheadSample drawn(Source source, double position) const { return { std::move(source), position }; }
    // The pause of transport operation 5, settling anchor generation 3.
    ForwardPauseProtection protection(std::optional<PresentedPlayheadSample> initial = std::nullopt) const
    {
        return ForwardPauseProtection(identity, initial);
    }
    // A protection that has seen the run before the pause draw up to there.
    ForwardPauseProtection displayedUpTo(double furthest) const
    {
        // Generation 4 directly precedes the pause's 5, so this sample is admitted; with
        // generation 2 it would be dropped and nothing would count as drawn.
        auto value = protection();
        value.observe(drawn(Source::primaryClock(token(4), 1), furthest));
        return value;
    }

    MediaSessionID media { Uuid::random() };
    MediaSessionID other { Uuid::random() };
    // Must stay below media: token(5) reads that member, and members are initialised in
    // declaration order.
    PauseOperationIdentity identity { token(5), 3 };
};

TEST_F(ForwardPause, AdmitsOnlySamplesOfTheRunThePauseFollowedOrOfThePauseItself)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    StablePlaybackAnchor anchor { media, 3, 9, {} };
    struct Case {
        const char* name;
        PresentedPlayheadSample sample;
        bool admittedInitially;
        bool admittedLater;
    };
    // The sample handed to the constructor is judged more loosely than later ones. An earlier run,
    // the pause's own generation and another settlement are taken at the start but refused by
    // observe. Both ways refuse a stopped or reversed clock, another session and a position that
    // is not a number.
    const Case cases[] {
        { "the preceding run", drawn(Source::primaryClock(token(4), 1), 9), true, true },
        { "the preceding run, slowly", drawn(Source::primaryClock(token(4), 0.5), 9), true, true },
        { "an earlier run", drawn(Source::primaryClock(token(2), 1), 9), true, false },
        { "the pause's own generation", drawn(Source::primaryClock(token(5), 1), 9), true, false },
        { "a stopped clock", drawn(Source::primaryClock(token(4), 0), 9), false, false },
        { "a reverse clock", drawn(Source::primaryClock(token(4), -1), 9), false, false },
        { "another media session", drawn(Source::primaryClock(token(4, other), 1), 9), false, false },
        { "not a number", drawn(Source::primaryClock(token(4), 1), nan), false, false },
        { "this pause settling", drawn(Source::settlingPause(token(5), 1, 3), 9), true, true },
        { "another settlement", drawn(Source::settlingPause(token(5), 1, 4), 9), true, false },
        { "a paused anchor", drawn(Source::paused(anchor), 9), false, false },
        { "the logical clock", drawn(Source::logical(9), 9), false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(protection(c.sample).furthestDisplayed().has_value(), c.admittedInitially) << c.name;
        auto later = protection();
        later.observe(c.sample);
        EXPECT_EQ(later.furthestDisplayed().has_value(), c.admittedLater) << c.name;
    }
}

TEST_F(ForwardPause, TheFurthestDrawnPositionNeverRecedes)
{
    auto value = protection();
    for (double position : { 7.0, 9.0, 8.0 }) {
        value.observe(drawn(Source::primaryClock(token(4), 1), position));
    }
    EXPECT_EQ(value.furthestDisplayed(), 9.0);
}

TEST_F(ForwardPause, ASettledPositionMoreThanAMillisecondBehindNeedsACorrection)
{
    struct Case {
        double furthest;
        double settled;
        double duration;
        std::optional<double> target;
    };
    // Being less than 0.001 behind is tolerated: 0.0005 stands, 0.002 is corrected to the furthest
    // drawn position. The target is capped at the duration, 12.5 becoming 12, while a duration of
    // 0 caps nothing. A settled position that is not finite gives no correction.
    const Case cases[] {
        { 5.0, 4.9995, 60, std::nullopt },
        { 5.0, 4.998, 60, 5.0 },
        // 5.0 - 4.999 is slightly more than 0.001 in double precision.
        { 5.0, 4.999, 60, 5.0 },
        { 5.0, 5.0, 60, std::nullopt },
        { 5.0, 6.0, 60, std::nullopt },
        { 12.5, 11.0, 12.0, 12.0 },
        { 12.5, 11.0, 0, 12.5 },
        { 5.0, std::numeric_limits<double>::quiet_NaN(), 60, std::nullopt },
        { 5.0, -std::numeric_limits<double>::infinity(), 60, std::nullopt },
    };
    for (const auto& c : cases) {
        auto value = displayedUpTo(c.furthest);
        EXPECT_EQ(value.correctiveTarget(c.settled, c.duration), c.target) << c.settled;
        EXPECT_EQ(value.isCorrecting(), c.target.has_value()) << c.settled;
    }
    EXPECT_EQ(protection().correctiveTarget(1, 60), std::nullopt); // nothing drawn
}

TEST_F(ForwardPause, RepeatedCorrectionsPushFurtherForwardAsInTheWorkedExample)
{
    auto value = displayedUpTo(10.0);
    EXPECT_EQ(value.correctiveTarget(9.9, 60), 10.0);
    EXPECT_EQ(value.phase(), (ForwardPauseProtection::Phase { ForwardPauseProtection::Correcting { 9.9, 10.0 } }));

    // The engine stopped 0.04 short of the requested 10.0, so the next request goes beyond it by
    // that much. The phase still keeps 9.9, the position from before the first correction.
    const auto second = value.correctiveTarget(9.96, 60);
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(*second, 10.04);
    const auto* correcting = std::get_if<ForwardPauseProtection::Correcting>(&value.phase());
    ASSERT_TRUE(correcting);
    EXPECT_EQ(correcting->initialEnginePosition, 9.9);

    // A copy, since phase() returns a reference that would otherwise follow the very change this
    // check looks for.
    const auto phase = value.phase();
    EXPECT_EQ(value.correctiveTarget(9.9995, 60), std::nullopt); // the pause stands
    EXPECT_EQ(value.phase(), phase);
}

TEST_F(ForwardPause, ACorrectionThatFellShortIsReissuedBeyondItsTarget)
{
    auto value = displayedUpTo(10.0);
    value.correctiveTarget(9.9, 60);
    EXPECT_EQ(value.correctiveTarget(9.5, 60), 10.5);

    // A later sample raised the furthest position above the target, and the
    // engine settled just short of the target: at least 0.001 further.
    auto raised = displayedUpTo(10.0);
    raised.correctiveTarget(9.0, 60);
    raised.observe(drawn(Source::settlingPause(token(5), 1, 3), 10.0008));
    // 10.0008 - 9.9995 is 0.0013, too far behind to stand. The shortfall from the target 10.0 is
    // just 0.0005, and adding that would give 10.0005, still below what was drawn, so the minimum
    // step of 0.001 applies.
    const auto target = raised.correctiveTarget(9.9995, 60);
    ASSERT_TRUE(target);
    EXPECT_DOUBLE_EQ(*target, 10.001);
}

// Judged by the frame shown (25 frames a second, the playhead drawn up to
// 1.3634, inside the frame that starts at 1.36): a pause that settled on the
// picture it holds stands, whatever the playhead drew, so it cannot creep
// on to the next frame one correction at a time; an engine that went past
// the picture is brought back to it.
TEST_F(ForwardPause, APauseOnThePictureItHoldsStandsAndOnePastItGoesBackToThePicture)
{
    constexpr double interval = 0.04;
    using Shown = ForwardPauseProtection::Shown;
    struct Case {
        const char* name;
        double settled;
        Shown shown;
        std::optional<double> target;
    };
    // At 1.40 the engine is ahead of the playhead, which alone would let the pause stand, yet the
    // picture at 1.36 calls it back. Without a usable picture time the frame interval decides:
    // 1.3634 / 0.04 lies in frame 34, which starts at 1.36, while 1.32 starts frame 33. With
    // neither, the 0.0034 gap exceeds 0.001 and is corrected.
    const Case cases[] {
        { "on the picture", 1.36, { 1.36, interval }, std::nullopt },
        { "on the picture, no frame rate", 1.36, { 1.36, 0 }, std::nullopt },
        { "past the picture", 1.40, { 1.36, interval }, 1.36 },
        { "no picture time, the playhead inside the frame", 1.36, { std::nullopt, interval }, std::nullopt },
        { "a picture time past the engine's: the playhead decides", 1.36, { 1.40, interval }, std::nullopt },
        { "no picture time nor frame rate: by the playhead alone", 1.36, { std::nullopt, 0 }, 1.3634 },
        { "the playhead a frame ahead", 1.32, { std::nullopt, interval }, 1.3634 },
    };
    for (const auto& c : cases) {
        auto value = displayedUpTo(1.3634);
        EXPECT_EQ(value.correctiveTarget(c.settled, 60, c.shown), c.target) << c.name;
        EXPECT_EQ(value.isCorrecting(), c.target.has_value()) << c.name;
    }

    // The correction to the playhead's frame lands at its start, and stands.
    auto value = displayedUpTo(1.3634);
    EXPECT_EQ(value.correctiveTarget(1.32, 60, { std::nullopt, interval }), 1.3634);
    // 1.36 is 0.0034 behind the playhead, more than the plain 0.001 rule allows. Judging by frames
    // is what ends the correction here, with or without a picture time.
    EXPECT_EQ(value.correctiveTarget(1.36, 60, { 1.36, interval }), std::nullopt);
    EXPECT_EQ(value.correctiveTarget(1.36, 60, { std::nullopt, interval }), std::nullopt);
}

} // namespace
} // namespace orvan
