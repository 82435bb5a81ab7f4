/*
 * Runs short synthetic traces through the invariant checker and compares the issues and metrics of
 * its report. Builders make the start and completion of a native step, and each test adds the
 * records that keep or break one rule. The expected sequence in an issue is the place of the
 * offending record in its trace, counted from 1, so adding a record to a case shifts the numbers.
 * The checker carries state from record to record (active step, pending settlement, open pause
 * window), so the order within a trace is part of each case.
 */
#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantChecker.hpp"

#include "TraceRecordBuilder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan::test {
namespace {

using Metric = PlaybackTraceMetric;

PlaybackTraceInvariantReport check(const Records& records)
{
    return PlaybackTraceInvariantChecker::check(records);
}

// The default origin of 12.0 and the default landing of 12.04 in completed make a forward step
// that moved ahead. The baseline goes in as an integer, which the checker requires before it
// accepts a start.
Rec started(std::uint64_t operation, std::uint64_t baseline, double origin = 12.0)
{
    return std::move(Rec("frame.discreteStarted").op(operation).pos(origin).with("baselineSerial", baseline).with("direction", "forward"));
}

Rec completed(std::uint64_t operation, std::uint64_t serial, double position = 12.04)
{
    return std::move(Rec("frame.discreteCompleted").op(operation).serial(serial).pos(position));
}

// Keeps the report's order. Tests that care about one kind of metric use it so that other metrics
// from the same trace don't disturb the comparison.
std::vector<Metric> metricsNamed(const PlaybackTraceInvariantReport& report, std::string_view name)
{
    std::vector<Metric> found;
    std::copy_if(report.metrics.begin(), report.metrics.end(), std::back_inserter(found),
        [&](const Metric& metric) { return metric.name == name; });
    return found;
}

TEST(InvariantChecker, EmptyTraceGivesAnEmptyReport)
{
    EXPECT_EQ(check({}), PlaybackTraceInvariantReport {});
}

TEST(InvariantChecker, DiscreteStepLifecycle)
{
    // The text names the case in a failure message. The issues are compared as a whole list, so an
    // extra issue fails a case just as a missing one does.
    struct Case {
        const char* what;
        Records records;
        std::vector<Issue> issues;
    };
    // A completion must carry a serial strictly above its start's baseline: 10 against 10 is
    // reported, 11 against 10 passes. A failed step or a cancelled precise mode frees the slot, so
    // step 4 may start after step 3. Setting the baseline to 10.0 stores a floating-point value
    // over the integer, the start is ignored, and its completion at sequence 2 is left without a
    // partner.
    const Case cases[] = {
        { "completion serial not newer than the baseline", numbered({ started(1, 10), completed(1, 10) }),
            { { "completion-serial", 2, "Completion serial 10 is not newer than 10." } } },
        { "a second step while one is active", numbered({ started(3, 10), started(4, 10) }),
            { { "native-step-serialization", 2, "Step 4 started while 3 was active." } } },
        { "the same step started again", numbered({ started(3, 10), started(3, 11) }),
            { { "native-step-serialization", 2, "Step 3 started while 3 was active." } } },
        { "a step after the previous one failed",
            numbered({ started(3, 10), Rec("frame.discreteFailed").op(3), started(4, 10) }), {} },
        { "a step after a cancelled precise mode",
            numbered({ started(3, 10),
                Rec("precision.exited").with("previousMode", "discrete").with("reason", "cancelled"), started(4, 10) }),
            {} },
        { "a start without an integer baseline is no start",
            numbered({ Rec(started(3, 10)).with("baselineSerial", 10.0), completed(3, 11) }),
            { { "discrete-step-lifecycle", 2, "Completion has no matching start." } } },
        { "completed twice", numbered({ started(1, 10), completed(1, 11), completed(1, 12) }),
            { { "discrete-step-lifecycle", 3, "Step 1 completed more than once." } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.records).issues, c.issues) << c.what;
}

TEST(InvariantChecker, EachCompletionMeasuresWhereTheStepLanded)
{
    // The class compares the landing with the origin of 12.0: 12.04 is later, 12.0 equal and 11.96
    // earlier. Landing on the wrong side changes only the label, and the metric is still given.
    struct Case {
        double result;
        const char* classification;
    };
    for (const Case c : { Case { 12.04, "later" }, Case { 12.0, "equal" }, Case { 11.96, "earlier" } }) {
        const auto report = check(numbered({ started(9, 40), completed(9, 41, c.result) }));
        const auto metrics = metricsNamed(report, "forward-step-position");
        // Stops the test here if the metric is absent, because the next line reads the first
        // element.
        ASSERT_EQ(metrics.size(), 1u) << c.result;
        EXPECT_EQ(metrics[0],
            (Metric { "forward-step-position", 9,
                { { "origin", 12.0 }, { "result", c.result }, { "classification", c.classification } } }));
    }
    // A direction that is a number instead of a text falls back to the unknown metric name. A
    // completion without a start gives no metric, since there is no origin to measure from.
    const auto withoutDirection = check(numbered({ Rec(started(9, 40)).with("direction", 1), completed(9, 41) }));
    EXPECT_EQ(metricsNamed(withoutDirection, "unknown-step-position").size(), 1u);
    const auto unmatched = check(numbered({ completed(9, 41) }));
    EXPECT_TRUE(unmatched.metrics.empty());
}

TEST(InvariantChecker, CompletionDrawIsTheFirstDrawOfItsSerialAfterCompleting)
{
    // The completion is record 4 at 5.1. The draw of serial 41 at 5.0 came before it and doesn't
    // count, the one at 5.2 is record 5 and is taken, and the one at 5.3 comes too late to replace
    // it.
    const auto drawnAfter = check(numbered({ started(9, 40), Rec("render.texturePublished").serial(41),
        Rec("render.draw").serial(41).time(5.0), Rec(completed(9, 41)).time(5.1),
        Rec("render.draw").serial(41).time(5.2), Rec("render.draw").serial(41).time(5.3) }));
    EXPECT_EQ(metricsNamed(drawnAfter, "completion-publication-draw"),
        (std::vector<Metric> { { "completion-publication-draw", 9,
            { { "serial", 41 }, { "drawSequence", 5 }, { "drawTime", 5.2 }, { "completionTime", 5.1 } } } }));

    // With no draw after the completion the metric is still reported, with null for the draw's
    // sequence and time. A reader can so tell a completion that was never drawn from one that was
    // never measured.
    const auto drawnOnlyBefore = check(numbered({ started(9, 40), Rec("render.texturePublished").serial(41),
        Rec("render.draw").serial(41).time(5.0), Rec(completed(9, 41)).time(5.1) }));
    EXPECT_EQ(metricsNamed(drawnOnlyBefore, "completion-publication-draw"),
        (std::vector<Metric> { { "completion-publication-draw", 9,
            { { "serial", 41 }, { "drawSequence", PlaybackTraceValue::null() }, { "drawTime", PlaybackTraceValue::null() },
                { "completionTime", 5.1 } } } }));
}

TEST(InvariantChecker, DrawsShowOnlyPublishedSerials)
{
    EXPECT_EQ(check(numbered({ Rec("render.texturePublished").serial(5), Rec("render.draw").serial(7) })).issues,
        (std::vector<Issue> { { "publication-to-draw-ordering", 2, "Draw selected unpublished serial 7." } }));
    // A draw before the first publication of the trace is not judged: a trace may begin when an
    // image is already on screen.
    EXPECT_TRUE(check(numbered({ Rec("render.draw").serial(7), Rec("render.texturePublished").serial(5) })).issues.empty());
}

TEST(InvariantChecker, NativeStepMustNotPinANonAdvancingImage)
{
    struct Case {
        const char* what;
        Rec texture;
        // Signed because std::count returns a signed difference, so the comparison below doesn't
        // mix signedness.
        std::ptrdiff_t issues;
    };
    // A redraw is reported when a native step pins it, unless its provenance marks it as the
    // step's own capture. A texture that records no frame update at all is passed over, not
    // treated as unavailable.
    const Case cases[] = {
        { "a new frame", std::move(Rec("render.texturePublished").serial(8).with("frameUpdate", "newFrame")), 0 },
        { "a redraw", std::move(Rec("render.texturePublished").serial(8).with("frameUpdate", "redraw")), 1 },
        { "a redraw of the stopped command's capture",
            std::move(Rec("render.texturePublished").serial(8).with("frameUpdate", "redraw").with("provenanceKind", "native-frame-step-capture")),
            0 },
        { "no frame update recorded", std::move(Rec("render.texturePublished").serial(8)), 0 },
    };
    // Counted alone: the capture checks also judge the labelled texture.
    const Issue nonAdvancing { "frame-step-selected-nonadvancing-image", 2,
        "Native frame stepping selected a redraw, repeated frame or unavailable frame update." };
    // The texture is record 1 and the pin record 2. Both carry serial 8, which is how the pin
    // finds the texture it is judged by.
    for (const Case& c : cases) {
        const auto issues = check(numbered({ c.texture, Rec("frame.candidatePinnedAwaitingDraw").serial(8) })).issues;
        EXPECT_EQ(std::count(issues.begin(), issues.end(), nonAdvancing), c.issues) << c.what;
    }
}

TEST(InvariantChecker, PauseLeakageCountsFramesAroundTheObservedPause)
{
    // The pause command holds serial 10. Publications 11 and 12 come before the sample that first
    // shows the pause, 13 comes after it. The draw of 13 counts as newer than the command, the
    // draw of 9 does not.
    const auto report = check(numbered({ Rec("command.property").serial(10).with("property", "pause").with("value", "yes"),
        Rec("render.texturePublished").serial(11), Rec("render.texturePublished").serial(12),
        Rec("state.sample").paused(true), Rec("render.texturePublished").serial(13), Rec("render.draw").serial(13),
        Rec("render.draw").serial(9) }));
    EXPECT_EQ(report.metrics,
        (std::vector<Metric> { { "pause-leakage", std::nullopt,
            { { "publicationsBeforeObservedPause", 2 }, { "publicationsAfterObservedPause", 1 },
                { "newerDrawsBeforeObservedPause", 0 }, { "newerDrawsAfterObservedPause", 1 } } } }));

    // A second pause command closes the first window where it stands.
    const auto twoPauses = check(numbered({ Rec("command.property").with("property", "pause").with("value", "yes"),
        Rec("render.texturePublished").serial(1), Rec("command.property").with("property", "pause").with("value", "yes") }));
    // Neither window ever sees a paused sample, yet both are reported, in the order of their
    // commands. The publication belongs to the first window alone, so the second starts again from
    // 0.
    ASSERT_EQ(twoPauses.metrics.size(), 2u);
    EXPECT_EQ(twoPauses.metrics[0].values.at("publicationsBeforeObservedPause"), PlaybackTraceValue(1));
    EXPECT_EQ(twoPauses.metrics[1].values.at("publicationsBeforeObservedPause"), PlaybackTraceValue(0));
}

TEST(InvariantChecker, OriginDependentOperationsWaitForThePausedAnchor)
{
    // Opens a settlement for generation 3 at 4.5 that stays pending until a stable anchor of the
    // same generation arrives. Each case puts its own records behind it.
    const auto settling = Rec("anchor.settlementBegan").generation(3).requested(4.5).with("reason", "frameNavigation");
    struct Case {
        const char* what;
        Records records;
        std::size_t issues;
    };
    // A seek is blocked unless the state says it is playing, so a missing state counts like a
    // paused one. A frame step at the settlement's own 4.5 passes, while one at 4.52 is 20 ms away
    // and is reported. A blocked request doesn't end the settlement, so two seeks give two issues,
    // and an anchor with another generation or none leaves it pending.
    const Case cases[] = {
        { "seek while paused", numbered({ settling, Rec("seek.requested").paused(true) }), 1 },
        { "seek without a state", numbered({ settling, Rec("seek.requested") }), 1 },
        { "seek that supersedes the settlement",
            numbered({ settling, Rec("seek.requested").paused(true).with("supersedesPendingSettlement", true) }), 0 },
        { "seek while playing", numbered({ settling, Rec("seek.requested").paused(false) }), 0 },
        { "the settlement's own frame step", numbered({ settling, Rec("frame.stepRequested").pos(4.5) }), 0 },
        { "a frame step elsewhere", numbered({ settling, Rec("frame.stepRequested").pos(4.52) }), 1 },
        { "requests stay blocked after one", numbered({ settling, Rec("seek.requested"), Rec("seek.requested") }), 2 },
        { "after the anchor settled",
            numbered({ settling, Rec("anchor.stableEstablished").generation(3), Rec("seek.requested") }), 0 },
        { "an anchor of another generation",
            numbered({ settling, Rec("anchor.stableEstablished").generation(2), Rec("seek.requested") }), 1 },
        { "an anchor without a generation",
            numbered({ settling, Rec("anchor.stableEstablished"), Rec("seek.requested") }), 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.records).issues.size(), c.issues) << c.what;
}

TEST(InvariantChecker, RequestedPositionsMustBeResolvedAndRemoved)
{
    // An installed position needs both an acknowledgment and a removal, in whichever way it is
    // left incomplete otherwise. A cancellation settles it alone.
    const auto installed = Rec("seek.requestedPositionInstalled").op(6);
    EXPECT_TRUE(check(numbered({ installed, Rec("seek.requestedPositionAcknowledged").op(6),
                          Rec("seek.requestedPositionRemoved").op(6) }))
                    .issues.empty());
    EXPECT_TRUE(check(numbered({ installed, Rec("seek.requestedPositionCancelled").op(6) })).issues.empty());
    // What is lacking shows only when the trace has ended, so the issue belongs to no single
    // record and carries sequence 0.
    EXPECT_EQ(check(numbered({ installed, Rec("seek.requestedPositionAcknowledged").op(6) })).issues,
        (std::vector<Issue> { { "seek-acknowledgment", 0, "Requested-position operation 6 lacks resolution or removal." } }));
    EXPECT_EQ(invariants(check(numbered({ installed, Rec("seek.requestedPositionRemoved").op(6) })).issues),
        Names { "seek-acknowledgment" });
}

// Operation 9: a native step from baseline 40 whose engine settles at
// 3.0004 and confirms serial 41 there.
Records stoppedEngineStep(double confirmedAt, std::uint64_t completionSerial)
{
    // The completion is record 6, which the expected issues below rely on. The confirmed position
    // goes into both the confirmation and the completion, so changing it sets both apart from the
    // last observation at 3.0004 and not from each other.
    return numbered({ started(9, 40, 2.96), Rec("frame.nativeCommandReady").op(9),
        Rec("frame.stoppedEngineObservation").op(9).pos(3.000).with("paused", true),
        Rec("frame.stoppedEngineObservation").op(9).pos(3.0004).with("paused", true),
        Rec("frame.stoppedEngineConfirmed").op(9).pos(confirmedAt).serial(41).with("paused", true),
        Rec("frame.discreteCompleted").op(9).pos(confirmedAt).serial(completionSerial).with("requiresStoppedEngine", true) });
}

TEST(InvariantChecker, NativeStepMustCompleteOnItsStoppedEngineFrame)
{
    EXPECT_TRUE(check(stoppedEngineStep(3.0004, 41)).issues.empty());
    // Serial 42 is newer than the baseline 40, so the plain serial check stays quiet and only the
    // mismatch with the confirmed serial 41 is reported.
    EXPECT_EQ(check(stoppedEngineStep(3.0004, 42)).issues,
        (std::vector<Issue> { { "frame-step-without-stopped-engine", 6,
            "Frame step completed without matching current-command stopped-engine evidence." } }));
    // 3.0020 lies 1.6 ms from the last observation, too far to count as the position where the
    // engine stopped.
    EXPECT_EQ(invariants(check(stoppedEngineStep(3.0020, 41)).issues), Names { "frame-step-without-stopped-engine" });

    // Evidence belongs to one step command: a new start forgets it.
    auto restarted = stoppedEngineStep(3.0004, 41);
    // Goes in just before the completion, so the observations and the confirmation all lie ahead
    // of the new start. The same operation starting twice also breaks the serialization rule,
    // hence two issues.
    restarted.insert(restarted.end() - 1, started(9, 40, 2.96));
    // The checker goes by sequence, not by place in the list, so an inserted record needs the
    // whole trace numbered again.
    restarted = numbered(restarted);
    EXPECT_EQ(invariants(check(restarted).issues),
        (Names { "native-step-serialization", "frame-step-without-stopped-engine" }));

    // The engine moving on after the confirmation withdraws it.
    auto movedOn = stoppedEngineStep(3.0004, 41);
    // 3.04 is about 40 ms past the confirmed 3.0004, so the completion that follows has no valid
    // confirmation left.
    movedOn.insert(movedOn.end() - 1, Rec("frame.stoppedEngineObservation").op(9).pos(3.04).with("paused", true));
    EXPECT_EQ(invariants(check(numbered(movedOn)).issues), Names { "frame-step-without-stopped-engine" });
}

TEST(InvariantChecker, CatchUpNeedsTheActiveStepSettledAtItsPosition)
{
    auto base = stoppedEngineStep(3.0004, 41);
    // Removes the completion. The step stays active with its evidence intact, and the capture
    // added next becomes record 6.
    base.pop_back();
    // Works on a copy of the base, so one capture never sees another.
    const auto withCapture = [&](Rec capture) {
        auto records = base;
        records.push_back(capture);
        return numbered(records);
    };
    const auto capture = Rec("frame.intermediateStepCaptured").op(9).pos(3.0004).serial(41);
    EXPECT_TRUE(check(withCapture(capture)).issues.empty());
    // Each of these three changes one property of the accepted capture (position, serial,
    // operation), which shows that each is checked by itself.
    EXPECT_EQ(check(withCapture(Rec(capture).pos(3.1))).issues,
        (std::vector<Issue> { { "frame-step-without-stopped-engine", 6, "Catch-up advanced without a stopped native step." } }));
    EXPECT_EQ(check(withCapture(Rec(capture).serial(40))).issues.size(), 1u);
    EXPECT_EQ(check(withCapture(Rec(capture).op(8))).issues.size(), 1u);
}

TEST(InvariantChecker, ReportsComponentInvariantsAndPauseCorrections)
{
    // A record whose name begins with the invariant prefix passes its own name on as the issue's.
    // The pause correction gives a metric and no issue.
    const auto report = check(numbered({ Rec("invariant.transitionHasNoProducer"),
        Rec("playhead.pauseCorrection").op(4).with("pauseSource", "keyboard").with("correction", 0.04) }));
    EXPECT_EQ(report.issues,
        (std::vector<Issue> { { "invariant.transitionHasNoProducer", 1, "Playback anchor invariant reported at its source." } }));
    EXPECT_EQ(report.metrics,
        (std::vector<Metric> { { "pause-playhead-correction", 4, { { "correction", 0.04 }, { "pauseSource", "keyboard" } } } }));
}

TEST(InvariantChecker, ComponentChecksComeFirstThenTheWalkInSequenceOrder)
{
    // The visible playhead falls from 10.0 to 9.0 under forward navigation, the capture texture
    // lacks its evidence, and the sample at 7.0 comes 6 s after the loss, past the 5 s budget. The
    // unpublished draw is record 2, and the requested position is still open at the end.
    auto records = numbered({
        Rec("render.texturePublished").serial(5),
        Rec("render.draw").serial(7),
        Rec("playhead.presented").pos(10.0).with("visible", true).with("mediaSessionID", "A"),
        Rec("navigation.continuousBegan").with("direction", "forward"),
        Rec("playhead.presented").pos(9.0).with("visible", true).with("mediaSessionID", "A"),
        Rec("render.texturePublished").serial(6).with("provenanceKind", "seek-boundary-capture"),
        Rec("decoder.evidenceLost").time(1.0).with("recoveryIdentity", "R"),
        Rec("state.sample").time(7.0),
        Rec("seek.requestedPositionInstalled").op(2),
    });
    // Reversed after numbering, so the records keep their sequences and the checker has to restore
    // the order itself.
    std::reverse(records.begin(), records.end());
    const auto report = check(records);
    // The list is not sorted by sequence across its parts: the draw issue at record 2 follows the
    // component issues from later records. The open seek comes last because it is found after the
    // walk.
    EXPECT_EQ(invariants(report.issues),
        (Names { "forward-playhead-rollback", "capture-missing-evidence", "decoder-event-loss-unrecovered",
            "publication-to-draw-ordering", "seek-acknowledgment" }));
}

} // namespace
} // namespace orvan::test
