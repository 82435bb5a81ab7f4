/*
 * Checks the two movement rules on synthetic traces: a forward playhead must not fall back, and
 * the main surface must not keep one frame while the decoder makes progress toward the target. The
 * first group feeds visible playhead samples around navigation events. The second builds stalls
 * from a target, timed draws and decoder publications that share transport generation 5. Most
 * cases differ from a reported trace in one detail, so the detail decides whether an issue
 * appears.
 */
#include "Diagnostics/Analysis/Checks/PlaybackTraceMovementChecks.hpp"

#include "TraceRecordBuilder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan::test {
namespace {

// The session tells one medium from another. Tests override single fields by adding them again,
// which replaces the value set here.
Rec shown(double position, const char* session = "A")
{
    return std::move(Rec("playhead.presented").pos(position).with("visible", true).with("mediaSessionID", session));
}

Rec forward()
{
    return std::move(Rec("navigation.continuousBegan").with("direction", "forward"));
}

TEST(MovementChecks, ForwardRollbackIsReportedOncePerFallAndAgainAfterRecovery)
{
    // The drop to 10.45 at record 5 is reported. 10.46 is still below the peak of 10.5 and belongs
    // to the same fall. 10.6 passes the peak and arms the check again, so 10.55 at record 8 is a
    // new fall.
    const auto records = numbered({ shown(10.0), forward(), shown(10.2), shown(10.5), shown(10.45), shown(10.46),
        shown(10.6), shown(10.55) });
    const std::vector<Issue> expected {
        { "forward-playhead-rollback", 5, "Forward navigation displayed 10.45 after 10.5, without a reversing input." },
        { "forward-playhead-rollback", 8, "Forward navigation displayed 10.55 after 10.6, without a reversing input." },
    };
    EXPECT_EQ(PlaybackTraceMovementChecks::check(records), expected);
}

TEST(MovementChecks, ForwardRollbackNeedsTrackingOfTheSameMediaBeyondTheTolerance)
{
    struct Case {
        const char* what;
        Records records;
        std::size_t issues;
    };
    // Falls of 0.5 and 0.8 ms from 10.5 stay within the tolerance. Tracking starts from a sample
    // shown before the navigation began, so without one the fall from 10.5 to 10.0 goes
    // unreported. After a seek a new forward start takes the last sample, 9.0, as its base, and
    // 8.9 is a fall again. A negative tracking rate ends the comparison, a positive one keeps it.
    const Case cases[] = {
        { "within a millisecond", numbered({ shown(10.0), forward(), shown(10.5), shown(10.4995), shown(10.4992) }), 0 },
        { "seek stops tracking", numbered({ shown(10.0), forward(), shown(10.5), Rec("seek.requested"), shown(9.0) }), 0 },
        { "scrub stops tracking", numbered({ shown(10.0), forward(), shown(10.5), Rec("timeline.scrubBegan"), shown(9.0) }), 0 },
        { "tracking resumes from the last shown sample",
            numbered({ shown(10.0), forward(), shown(10.5), Rec("seek.requested"), shown(9.0), forward(), shown(8.9) }), 1 },
        { "no sample before navigation", numbered({ forward(), shown(10.5), shown(10.0) }), 0 },
        { "an invisible playhead is not shown",
            numbered({ shown(10.0), forward(), shown(10.5), Rec(shown(9.0)).with("visible", false) }), 0 },
        { "a visible flag that is not a boolean",
            numbered({ shown(10.0), forward(), shown(10.5), Rec(shown(9.0)).with("visible", 1) }), 0 },
        { "another media stops tracking", numbered({ shown(10.0), forward(), shown(10.5), shown(1.0, "B"), shown(10.0) }), 0 },
        { "backward direction stops tracking",
            numbered({ shown(10.0), forward(), shown(10.5),
                Rec("navigation.directionChanged").with("direction", "backward"), shown(10.0) }),
            0 },
        { "a reversing tracking rate resets",
            numbered({ shown(10.0), forward(), shown(10.5), Rec("tracking.rateRequested").with("rate", -2.0), shown(10.0) }), 0 },
        { "a forward tracking rate does not",
            numbered({ shown(10.0), forward(), shown(10.5), Rec("tracking.rateRequested").with("rate", 2), shown(10.0) }), 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackTraceMovementChecks::check(c.records).size(), c.issues) << c.what;
}

// The stall example: a target for generation 5 at 20.0, the main surface
// showing frame 100 (sampled at 17.0) at times 10, 11, 12 and 13, and the
// decoder publishing 18.5 at 11.5.
struct Stall {
    // The sign gives the direction of movement: with a negative rate, progress means falling
    // positions and a target below them.
    double rate = 2.0;
    double target = 20.0;
    // When empty, the draw leaves the field out altogether, as in a trace that doesn't know where
    // the drawn frame was sampled.
    std::optional<double> drawnSampled = 17.0;
    double published = 18.5;
    double publishedAt = 11.5;
};

Rec appDrivenDraw(const Stall& stall, double time, std::uint64_t drawnSerial = 100, const char* owner = "appDriven")
{
    // The serial and the owner are what the episodes hang on: the same serial drawn under the same
    // owner continues a stall, a change in either ends it.
    Rec draw("render.draw");
    draw.time(time).with("surface", "main").with("presentationOwner", owner).with("transportGeneration", 5).with("requestedRate", stall.rate).with("drawnSerial", drawnSerial);
    if (stall.drawnSampled)
        draw.with("drawnSerialSampledTimePos", *stall.drawnSampled);
    return draw;
}

Records stallTrace(const Stall& stall)
{
    // The publication is listed last and gets its place from the sort. Numbering must come after
    // that, since the checks follow the sequence.
    Records records { Rec("navigation.previewTargetAccepted").requested(stall.target).with("transportGeneration", 5),
        appDrivenDraw(stall, 10.0), appDrivenDraw(stall, 11.0), appDrivenDraw(stall, 12.0), appDrivenDraw(stall, 13.0),
        Rec("render.publicationObserved").serial(7).time(stall.publishedAt).with("transportGeneration", 5).with("sampledTimePos", stall.published) };
    // Place the publication by its time among the draws.
    std::stable_sort(records.begin(), records.end(),
        [](const auto& lhs, const auto& rhs) { return lhs.monotonicTime < rhs.monotonicTime; });
    return numbered(records);
}

TEST(MovementChecks, AppDrivenStallIsReportedOnceAfterTheTimeout)
{
    const auto records = stallTrace({});
    const auto issues = PlaybackTraceMovementChecks::check(records);
    ASSERT_EQ(issues.size(), 1u);
    // The publication at 11.5 is record 4 and the draw at 12.0 record 5. By then frame 100 has
    // been up for 2 s since 10.0, which reaches the timeout. The draw at 13.0 continues the same
    // episode and adds nothing.
    EXPECT_EQ(issues[0], (Issue { "app-driven-video-stalled", 5, "Main surface kept frame 100 while decoding progressing video at 18.5 toward 20.0." }));
}

TEST(MovementChecks, AppDrivenStallNeedsRecentProgressTowardTheTarget)
{
    struct Case {
        const char* what;
        Stall stall;
        std::size_t issues;
    };
    // A publication at 9.5 is already 2.5 s old at the draw of 12.0. One at 17.0005 is only 0.5 ms
    // from the drawn 17.0 and shows no progress, and 18.5 overshoots a target of 18.0. In reverse,
    // going from 30.0 to 27.0 toward 25.0 is progress, going to 29.9995 is not.
    const Case cases[] = {
        { "publication older than the timeout", { .publishedAt = 9.5 }, 0 },
        { "publication within the tolerance of the frame", { .published = 17.0005 }, 0 },
        { "publication beyond the target", { .target = 18.0 }, 0 },
        { "reverse movement toward its target", { .rate = -4.0, .target = 25.0, .drawnSampled = 30.0, .published = 27.0 }, 1 },
        { "reverse movement that went nowhere", { .rate = -4.0, .target = 25.0, .drawnSampled = 30.0, .published = 29.9995 }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaybackTraceMovementChecks::check(stallTrace(c.stall)).size(), c.issues) << c.what;
}

TEST(MovementChecks, AChangedFrameOrOwnerEndsTheEpisode)
{
    const Stall stall;
    const auto target = Rec("navigation.previewTargetAccepted").requested(20.0).with("transportGeneration", 5);
    const auto publication = [](double time) {
        return Rec("render.publicationObserved").time(time).with("transportGeneration", 5).with("sampledTimePos", 18.5);
    };
    // Frame 101 at 11.0 restarts the wait: 12.5 is only 1.5 s into it.
    const auto newFrame = numbered({ target, appDrivenDraw(stall, 10.0), appDrivenDraw(stall, 11.0, 101), publication(11.5),
        appDrivenDraw(stall, 12.5, 101) });
    EXPECT_TRUE(PlaybackTraceMovementChecks::check(newFrame).empty());
    // The engine's own draw in between ends the episode as well.
    const auto engineDraw = numbered({ target, appDrivenDraw(stall, 10.0), appDrivenDraw(stall, 11.0, 100, "mpvLatest"),
        publication(11.5), appDrivenDraw(stall, 12.0) });
    EXPECT_TRUE(PlaybackTraceMovementChecks::check(engineDraw).empty());
    // A draw on another surface changes nothing.
    const auto otherSurface = numbered({ target, appDrivenDraw(stall, 10.0),
        Rec(appDrivenDraw(stall, 11.0, 100, "mpvLatest")).with("surface", "preview"), publication(11.5),
        appDrivenDraw(stall, 12.0) });
    EXPECT_EQ(PlaybackTraceMovementChecks::check(otherSurface).size(), 1u);
}

TEST(MovementChecks, WithoutTheDrawnFramesPositionTheTargetMustHaveMoved)
{
    const Stall stall { .drawnSampled = std::nullopt };
    const auto publication = [](double time, double sampled) {
        return Rec("render.publicationObserved").time(time).with("transportGeneration", 5).with("sampledTimePos", sampled);
    };
    const auto target = [](double position) {
        return Rec("navigation.previewTargetAccepted").requested(position).with("transportGeneration", 5);
    };
    // Publications advance from 17.0 to 18.5, but with the drawn position unknown and the target
    // still at 20.0 that is not enough evidence of a stall.
    const auto fixedTarget = numbered({ target(20.0), publication(9.0, 17.0), appDrivenDraw(stall, 10.0),
        publication(11.5, 18.5), appDrivenDraw(stall, 12.0) });
    EXPECT_TRUE(PlaybackTraceMovementChecks::check(fixedTarget).empty());
    // The target moving on to 20.5 during the episode supplies the missing evidence.
    const auto movingTarget = numbered({ target(20.0), publication(9.0, 17.0), appDrivenDraw(stall, 10.0),
        target(20.5), publication(11.5, 18.5), appDrivenDraw(stall, 12.0) });
    EXPECT_EQ(invariants(PlaybackTraceMovementChecks::check(movingTarget)),
        std::vector<std::string> { "app-driven-video-stalled" });
}

TEST(MovementChecks, PresentationCandidateTakesItsGenerationFromTheMatchingPublication)
{
    const Stall stall;
    // The candidate has no generation of its own. It shares serial 7 with the first publication
    // and takes generation 5 from there, which links its target of 20.0 to the draws. The
    // publication therefore has to come before it.
    const auto records = numbered({
        Rec("render.publicationObserved").serial(7).time(9.0).with("transportGeneration", 5).with("sampledTimePos", 17.0),
        Rec("appDriven.presentationCandidate").serial(7).requested(20.0).with("movementTokenMatches", true).with("holdOwnerMatches", true),
        appDrivenDraw(stall, 10.0),
        Rec("render.publicationObserved").serial(8).time(11.5).with("transportGeneration", 5).with("sampledTimePos", 18.5),
        appDrivenDraw(stall, 12.0),
    });
    EXPECT_EQ(PlaybackTraceMovementChecks::check(records).size(), 1u);
    auto mismatchedHold = records;
    // Record 1 in this zero-based list is the candidate. Without a matching hold owner it sets no
    // target, and with no target nothing can stall.
    mismatchedHold[1].payload["holdOwnerMatches"] = false;
    EXPECT_TRUE(PlaybackTraceMovementChecks::check(mismatchedHold).empty());
}

TEST(MovementChecks, RecordsAreJudgedInSequenceOrder)
{
    auto records = numbered({ shown(10.0), forward(), shown(10.5), shown(10.45) });
    // Sequences stay as numbered while the list runs backwards. Read in list order, the playhead
    // samples would come before or after the navigation the wrong way round.
    std::reverse(records.begin(), records.end());
    EXPECT_EQ(invariants(PlaybackTraceMovementChecks::check(records)),
        std::vector<std::string> { "forward-playhead-rollback" });
    EXPECT_TRUE(PlaybackTraceMovementChecks::check({}).empty());
}

} // namespace
} // namespace orvan::test
