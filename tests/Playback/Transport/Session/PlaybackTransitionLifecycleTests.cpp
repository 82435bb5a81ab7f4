/*
 * Puts a transition watchdog on a hand-set clock and checks when it complains, when it recovers
 * and what it remembers. A test hands it an observation, moves the clock and audits; the outcome
 * shows in captured trace records, a count of recoveries and the diagnostics. The observation's
 * callbacks read the fixture's fields, so a producer's ability can change after the observation
 * was handed over.
 */
#include "Playback/Transport/Session/PlaybackTransitionLifecycle.hpp"

#include "ManualClock.hpp"
#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using TransitionPhase = PlaybackTransitionPhase;
using Owner = PlaybackTransitionOwner;
using test::TraceCapture;

class TransitionLifecycle : public ::testing::Test {
protected:
    // Builds an observation with fixed endpoints, so tests vary identity, owner and phase. Both
    // callbacks point to the fixture and read it when called. No progress callback is set, so a
    // test that wants stall detection has to add one.
    PlaybackTransitionObservation observation(std::uint64_t identity, Owner owner, TransitionPhase phase)
    {
        return {
            .identity = identity,
            .source = PlaybackTransitionEndpoint::primaryClock(1),
            .destination = PlaybackTransitionEndpoint::pausedAnchor(),
            .owner = owner,
            .phase = phase,
            .producersRemainCapable = [this] { return capable; },
            .recover = [this] { ++recoveries; },
        };
    }

    // Declared before the lifecycle, which is constructed with it; members are initialised in this
    // order and destroyed in reverse, so the clock also outlives it.
    test::ManualClock clock { 100 };
    PlaybackTransitionLifecycle lifecycle { clock };
    bool capable = true;
    // Counted over a whole test, so the tables list running totals rather than calls per step.
    int recoveries = 0;
};

// Observed at 100 with a delay of 1, the first failure is 0.99 old at 100.99, too young for a
// retry, and exactly 1 old at 101, when the retry comes: the bound is inclusive. The report of a
// missing producer does not wait for the delay.
TEST_F(TransitionLifecycle, RetriesAFailurePhaseExactlyAtItsDelayAndReportsAMissingProducerOncePerPhase)
{
    struct Step {
        double at; // clock time of the audit
        std::optional<TransitionPhase> observed; // observed just before the audit
        bool capable;
        std::vector<std::string> recorded;
        int recoveries; // in total so far
    };
    // The steps at 101 and 102.5 observe nothing, so their retries rest on the remembered
    // observation alone. The producer is still incapable at 101, but that phase has already made
    // its report.
    const Step steps[] {
        { 100, TransitionPhase::failedPositionCommand(), true, {}, 0 },
        { 100.99, TransitionPhase::failedPositionCommand(), false, { "invariant.transitionHasNoProducer" }, 0 },
        { 100.995, TransitionPhase::failedPositionCommand(), false, {}, 0 },
        { 101, std::nullopt, false, { "transition.failedPositionCommandRetry" }, 1 },
        // Forgotten by the retry: the next observation starts afresh and
        // arms the report again.
        { 101.5, TransitionPhase::failedFinalPreviewSettlement(), false, { "invariant.transitionHasNoProducer" }, 1 },
        { 102.5, std::nullopt, true, { "transition.failedFinalTargetRetry" }, 2 },
        // A phase that is no failure ages without a retry.
        { 103, TransitionPhase::positionCommand(), true, {}, 2 },
        { 200, TransitionPhase::positionCommand(), true, {}, 2 },
    };
    for (const auto& step : steps) {
        // A new capture per step keeps earlier records out of the comparison, while clock,
        // lifecycle and recovery count carry over.
        TraceCapture trace;
        clock.set(step.at);
        capable = step.capable;
        if (step.observed) {
            lifecycle.observe(observation(7, Owner::position, *step.observed));
        }
        lifecycle.audit(1.0);
        // Asking for the three names together makes an unwanted record fail the step just as a
        // missing one does.
        const auto names = test::names(trace.stop({ "invariant.transitionHasNoProducer",
            "transition.failedPositionCommandRetry", "transition.failedFinalTargetRetry" }));
        EXPECT_EQ(names, step.recorded) << step.at;
        EXPECT_EQ(recoveries, step.recoveries) << step.at;
    }
}

// A transition that reports its progress is ended, through its own
// recovery, once it has shown none for the retry delay; one that reports
// none, in a phase that is no failure, only ages.
TEST_F(TransitionLifecycle, EndsATransitionThatShowsNoProgressForTheDelay)
{
    struct Step {
        double at;
        std::uint64_t progress;
        std::vector<std::string> recorded;
        int recoveries;
    };
    // At 101.25 the last change is 0.75 old and passes; at 101.5 it is exactly 1 old and the
    // transition ends. Seen again at 101.75, the same value 2 starts a new period that runs out at
    // 102.75.
    const Step steps[] {
        { 100, 1, {}, 0 },
        { 100.5, 2, {}, 0 },
        // Progress restarts the time: the delay runs from 100.5.
        { 101.25, 2, {}, 0 },
        { 101.5, 2, { "transition.progressStalled" }, 1 },
        // Forgotten: the next observation is timed afresh.
        { 101.75, 2, {}, 1 },
        { 102.5, 2, {}, 1 },
        { 102.75, 2, { "transition.progressStalled" }, 2 },
    };
    // Lives outside the loop because the lifecycle may keep an observation, and with it this
    // reference, from one step to the next.
    std::uint64_t progress = 0;
    for (const auto& step : steps) {
        TraceCapture trace;
        clock.set(step.at);
        progress = step.progress;
        // Repeating identity, owner and phase continues the same transition although the object is
        // new; otherwise its age would restart at each step.
        auto watched = observation(9, Owner::feature, TransitionPhase::featureCompletion());
        watched.progress = [&progress] { return progress; };
        lifecycle.observe(std::move(watched));
        lifecycle.audit(1.0);
        EXPECT_EQ(test::names(trace.stop({ "transition.progressStalled" })), step.recorded) << step.at;
        EXPECT_EQ(recoveries, step.recoveries) << step.at;
    }

    // Without a progress report the same phase never ends by itself.
    lifecycle.observe(observation(10, Owner::feature, TransitionPhase::featureCompletion()));
    // The observation dates from 102.75, so it is 397.25 seconds old at this audit and is still
    // held.
    clock.set(500);
    lifecycle.audit(1.0);
    EXPECT_EQ(recoveries, 2);
    ASSERT_TRUE(lifecycle.diagnostics());
}

// The identity becomes the record's generation, and the age is the real 1.25 seconds since the
// observation, not the delay of 1 that made the retry due.
TEST_F(TransitionLifecycle, AFailureRecordCarriesThePhaseAndItsAge)
{
    lifecycle.observe(observation(7, Owner::position, TransitionPhase::failedPositionCommand()));
    clock.advance(1.25);
    TraceCapture trace;
    lifecycle.audit(1.0);
    const auto records = trace.stop({ "transition.failedPositionCommandRetry" });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].generationID, 7u);
    EXPECT_EQ(records[0].category, PlaybackTraceCategory::presentation);
    // With nothing superseded, the key stays in the payload and holds null.
    const PlaybackTracePayload expected {
        { "source", "primaryClock@1.0" },
        { "destination", "pausedAnchor" },
        { "phase", "retrying-failed-position-command" },
        { "owner", "position" },
        { "waitingFor", "retry backoff" },
        { "producers", "cancellable position command worker" },
        { "producersRemainCapable", true },
        { "phaseAge", 1.25 },
        { "supersededBy", PlaybackTraceValue::null() },
    };
    EXPECT_EQ(records[0].payload, expected);
}

// A recovery can report a new transition while the audit that called it is still running. Identity
// 8 must not slip in that way: after the audit nothing is being watched.
TEST_F(TransitionLifecycle, AnObservationFromInsideTheRecoveryIsIgnored)
{
    auto failing = observation(7, Owner::position, TransitionPhase::failedPositionCommand());
    failing.recover = [this] {
        ++recoveries;
        lifecycle.observe(observation(8, Owner::transport, TransitionPhase::relinquishingSource()));
    };
    lifecycle.observe(failing);
    clock.advance(1);
    lifecycle.audit(1.0);
    EXPECT_EQ(recoveries, 1);
    EXPECT_EQ(lifecycle.diagnostics(), std::nullopt);
}

// The change of phase within 41 gives one record, and the moves to 42, to another owner of 42 and
// to the largest identity give three more. Identity and owner together tell one transition from
// another.
TEST_F(TransitionLifecycle, TracesPhaseChangesAndSupersessionsAndKeepsTheChainInTheDiagnostics)
{
    TraceCapture trace;
    lifecycle.observe(observation(41, Owner::position, TransitionPhase::positionCommand()));
    clock.advance(0.5);
    lifecycle.observe(observation(41, Owner::position, TransitionPhase::positionCommand())); // same phase: nothing
    // Reporting the same phase again keeps its starting time, hence 0.5; the change of phase that
    // follows sets the age back to 0.
    EXPECT_EQ(lifecycle.diagnostics()->phaseAge, 0.5);
    lifecycle.observe(observation(41, Owner::position, TransitionPhase::exactPublication()));
    EXPECT_EQ(lifecycle.diagnostics()->phaseAge, 0);
    lifecycle.observe(observation(42, Owner::transport, TransitionPhase::relinquishingSource()));
    lifecycle.observe(observation(42, Owner::stableAnchor, TransitionPhase::stableAnchor())); // same identity, other owner
    // This value does not fit a signed 64-bit trace integer. The record holds the largest signed
    // value in its place, while the diagnostics text spells the number out in full.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    lifecycle.observe(observation(huge, Owner::feature, TransitionPhase::featureCompletion()));

    const auto diagnostics = lifecycle.diagnostics();
    ASSERT_TRUE(diagnostics);
    // The text shows the latest link of the chain; the earlier ones, from 41 and from the first
    // owner of 42, are not in it.
    EXPECT_EQ(diagnostics->supersededBy, "stableAnchor#42 superseded by feature#18446744073709551615");
    EXPECT_EQ(diagnostics->phase, "awaiting-feature-completion");

    const auto records = trace.stop({ "transition.phaseChanged", "transition.superseded" });
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].name, "transition.phaseChanged");
    EXPECT_EQ(records[0].payload,
        (PlaybackTracePayload { { "previous", "awaiting-command-worker" }, { "current", "awaiting-exact-publication" },
            { "owner", "position" } }));
    // A supersession is recorded under the generation that was replaced, with its successor in the
    // payload.
    EXPECT_EQ(records[1].generationID, 41u);
    EXPECT_EQ(records[1].payload,
        (PlaybackTracePayload { { "supersededByGeneration", 42 }, { "supersededByOwner", "transport" } }));
    EXPECT_EQ(records[3].payload.at("supersededByGeneration"),
        PlaybackTraceValue(std::numeric_limits<std::int64_t>::max()));

    // An empty observation means that no transition is under way. It cuts the chain, so the next
    // transition has superseded nothing.
    lifecycle.observe(std::nullopt);
    lifecycle.observe(observation(1, Owner::transport, TransitionPhase::relinquishingSource()));
    EXPECT_EQ(lifecycle.diagnostics()->supersededBy, std::nullopt);
}

// Observed at 100 and read at 98, the phase would be -2 seconds old; the age is held at 0.
TEST_F(TransitionLifecycle, ThePhaseAgeOfTheDiagnosticsIsNeverNegative)
{
    lifecycle.observe(observation(3, Owner::stablePause, TransitionPhase::pauseEvidence()));
    clock.advance(-2);
    // Changed after the observation, which shows that the diagnostics ask the producers when they
    // are taken.
    capable = false;
    const auto diagnostics = lifecycle.diagnostics();
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->phaseAge, 0);
    EXPECT_FALSE(diagnostics->producersRemainCapable);
    EXPECT_EQ(diagnostics->waitingFor,
        (std::vector<std::string> { "two stable paused samples", "unchanged publication", "main-surface draw" }));
    EXPECT_EQ(diagnostics->owner, "stablePause");
    EXPECT_EQ(diagnostics->source, "primaryClock@1.0");
}

} // namespace
} // namespace orvan
