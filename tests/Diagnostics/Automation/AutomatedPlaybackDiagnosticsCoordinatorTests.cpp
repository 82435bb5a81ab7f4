/*
 * Runs the automated diagnostics coordinator against a fake host and a scheduler moved by hand, so
 * minutes of scenario pass without real waiting. A test makes the coordinator with the full
 * scenario or a few actions, starts it and moves virtual time, mostly with runToEnd(). It then
 * compares the calls the host received and the records the trace delivered. Host state is changed
 * before or during a run to force refusals, media changes and settle timeouts. finishedRecords()
 * destroys the coordinator and the trace, so checks on either must come before it.
 */
#include "../TraceTestSupport.hpp"
#include "Diagnostics/Automation/Coordinator/AutomatedPlaybackDiagnosticsCoordinator.hpp"
#include "FakeDiagnosticsHost.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>
#include <numeric>

namespace orvan::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Action = AutomatedPlaybackDiagnosticAction;
using Direction = AutomatedPlaybackDiagnosticDirection;

// Turns bare actions into steps numbered from 1: the size is read before the push, so the first
// step gets 0 + 1.
std::vector<AutomatedPlaybackDiagnosticStep> numbered(std::vector<Action> actions)
{
    std::vector<AutomatedPlaybackDiagnosticStep> steps;
    for (auto& action : actions)
        steps.push_back({ static_cast<std::int64_t>(steps.size() + 1), std::move(action) });
    return steps;
}

// Keeps the fake host, the virtual scheduler and the coordinator on top of the trace that
// TraceTest sets up. The trace's observer collects records into records_, and mutex_ guards that
// vector because the observer need not run on the test's thread.
class AutomatedDiagnostics : public TraceTest {
protected:
    void SetUp() override
    {
        TraceTest::SetUp();
        trace->setRecordObserver([this](const PlaybackTraceRecord& record) {
            std::lock_guard guard(mutex_);
            records_.push_back(record);
        });
    }

    void TearDown() override
    {
        // The coordinator was given the trace by reference, so it goes before the base class takes
        // the trace down. After finishedRecords() it is already null and this does nothing.
        coordinator.reset();
        TraceTest::TearDown();
    }

    // Ties the new coordinator to the host and trace held at this moment, so a test that swaps
    // either has to call make() again. Without an argument it runs the full scenario.
    void make(std::vector<AutomatedPlaybackDiagnosticStep> steps = AutomatedPlaybackDiagnosticScenario::steps())
    {
        coordinator = std::make_unique<AutomatedPlaybackDiagnosticsCoordinator>(host, scheduler, *trace, std::move(steps));
    }

    // Moves virtual time from timer to timer until the run has ended.
    void runToEnd(double limit = 300)
    {
        const double end = scheduler.now() + limit;
        while (coordinator->isRunning() && scheduler.now() < end) {
            const double next = scheduler.nextFireTime();
            // A negative time means no timer is pending although the run has not ended; without
            // this check the loop would never finish.
            ASSERT_GE(next, 0) << "the run waits for nothing";
            scheduler.advanceTo(next);
        }
        // A fatal failure here leaves only this helper, and the calling test carries on.
        ASSERT_FALSE(coordinator->isRunning()) << "still running after " << limit << " s";
    }

    // Every record, once the trace's writer has finished.
    std::vector<PlaybackTraceRecord> finishedRecords()
    {
        // The order matters. The coordinator uses the trace and goes first, destroying the trace
        // lets its writer finish, and processEvents() then handles what was posted to this thread.
        // Both members are null afterwards.
        coordinator.reset();
        trace.reset();
        QCoreApplication::processEvents();
        std::lock_guard guard(mutex_);
        return records_;
    }

    // Copies the records with exactly this name, in their recorded order; no match gives an empty
    // vector.
    static std::vector<PlaybackTraceRecord> named(const std::vector<PlaybackTraceRecord>& records, std::string_view name)
    {
        std::vector<PlaybackTraceRecord> selected;
        std::copy_if(records.begin(), records.end(), std::back_inserter(selected),
            [&](const auto& record) { return record.name == name; });
        return selected;
    }

    // Lists step numbers in the order the steps began. A step announces itself with either an
    // input or a wait record, so leaving out one of the names would leave gaps in the sequence.
    static std::vector<std::int64_t> stepsBegun(const std::vector<PlaybackTraceRecord>& records)
    {
        std::vector<std::int64_t> numbers;
        for (const auto& record : records)
            if (record.name == "automatedScenario.input" || record.name == "automatedScenario.wait")
                numbers.push_back(*record.payload.at("stepNumber").asInteger());
        return numbers;
    }

    // Expects exactly one ended record. With any other count it returns text such as "ended 0" or
    // "ended 2", so the comparison fails and shows the count.
    static std::string outcome(const std::vector<PlaybackTraceRecord>& records)
    {
        const auto ended = named(records, "automatedScenario.ended");
        return ended.size() == 1 ? *ended.front().payload.at("outcome").asString() : "ended " + std::to_string(ended.size());
    }

    // The host's calls within a bracket, e.g. from "beginScrub" to "endScrub".
    std::vector<std::vector<TimedCall>> bursts(std::string_view prefix, std::string_view end) const
    {
        // The first call with the prefix opens a group, later ones join it, and a call starting
        // with the end text closes it without being added. Unrelated calls in between are skipped
        // and leave the group open. Twenty updates, an end, and twenty more updates give two
        // groups of 20.
        std::vector<std::vector<TimedCall>> result;
        bool open = false;
        for (const auto& call : host->calls) {
            if (call.call.starts_with(prefix)) {
                if (!open)
                    result.emplace_back();
                open = true;
                result.back().push_back(call);
            } else if (call.call.starts_with(end)) {
                open = false;
            }
        }
        return result;
    }

    // Declared before the host, whose initializer uses it, and so destroyed after the host and the
    // coordinator.
    ManualScheduler scheduler;
    // Tests may replace or release the host, even in the middle of a run.
    std::shared_ptr<FakeDiagnosticsHost> host = std::make_shared<FakeDiagnosticsHost>(scheduler);
    std::unique_ptr<AutomatedPlaybackDiagnosticsCoordinator> coordinator;

private:
    std::mutex mutex_;
    std::vector<PlaybackTraceRecord> records_;
};

// The count is checked first and stops the helper if wrong. Twenty calls then give nineteen gaps
// to compare.
void expectSpacing(const std::vector<TimedCall>& burst, std::size_t count, double interval)
{
    ASSERT_EQ(burst.size(), count);
    for (std::size_t index = 1; index < burst.size(); ++index)
        EXPECT_NEAR(burst[index].time - burst[index - 1].time, interval, 1e-9) << burst[index].call;
}

TEST_F(AutomatedDiagnostics, TheWholeScenarioRunsInVirtualTimeToCompletion)
{
    make();
    coordinator->start();
    ASSERT_TRUE(coordinator->isRunning());
    EXPECT_EQ(coordinator->progressPercent(), 0);
    const double began = scheduler.now();
    runToEnd();
    // The waits alone add up to about a minute.
    EXPECT_GT(scheduler.now() - began, 60);
    EXPECT_EQ(coordinator->progressPercent(), std::nullopt);
    // One notice for the start, one for each completed step and one for the end.
    EXPECT_EQ(host->progressChanges, 1 + 365 + 1);

    // Step 84 scrubs in 20 updates 25 ms apart, step 92's path in 18
    // updates 10 ms apart, step 101 navigates in 30 previews 16 ms apart.
    const auto scrubs = bursts("updateScrub", "endScrub");
    // The first three groups are plain scrubs, so the path is at index 3. Its three segments of 6
    // updates make 18, and 60 ms over 6 updates is 10 ms between them.
    ASSERT_GE(scrubs.size(), 4u);
    expectSpacing(scrubs[0], 20, 0.025);
    expectSpacing(scrubs[3], 18, 0.010);
    const auto navigations = bursts("preview", "endNavigation");
    ASSERT_FALSE(navigations.empty());
    expectSpacing(navigations[0], 30, 0.016);

    const auto records = finishedRecords();
    std::vector<std::int64_t> everyStep(365);
    std::iota(everyStep.begin(), everyStep.end(), 1);
    EXPECT_THAT(stepsBegun(records), ElementsAreArray(everyStep));
    const auto started = named(records, "automatedScenario.started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started.front().payload.at("stepCount").asInteger(), 365);
    EXPECT_EQ(outcome(records), "completed");
    EXPECT_TRUE(named(records, "automatedScenario.resetUnsettled").empty());
    EXPECT_TRUE(named(records, "automatedScenario.finalPauseUnsettled").empty());
    // One record per update: three scrubs of 20 and the path of 18 make 78.
    EXPECT_EQ(named(records, "automatedScenario.scrubChanged").size(), 20u + 20 + 20 + 18);
    // The automated session was the only reason to trace: its file is shown.
    EXPECT_EQ(reveal->revealed.size(), 1u);
}

TEST_F(AutomatedDiagnostics, StartIsRefusedWithoutAVideoToRunOn)
{
    struct Case {
        const char* name;
        std::function<void(FakeDiagnosticsHost&)> change;
    };
    const Case cases[] = {
        { "audio", [](FakeDiagnosticsHost& host) { host.playback->values.state.mediaKind = MediaKind::audio; } },
        { "duration 0", [](FakeDiagnosticsHost& host) { host.playback->values.state.duration = 0; } },
        { "no media", [](FakeDiagnosticsHost& host) { host.playback->values.state.url.reset(); } },
        { "mid-replacement", [](FakeDiagnosticsHost& host) { host.replacing = true; } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Every case gets a new host, since its change would otherwise carry over into the next
        // one, and make() follows to tie a coordinator to that host.
        host = std::make_shared<FakeDiagnosticsHost>(scheduler);
        testCase.change(*host);
        make();
        coordinator->start();
        EXPECT_FALSE(coordinator->isRunning());
        EXPECT_EQ(host->progressChanges, 0);
    }
    // The cases share one trace, so a refused start that had opened a session would show here.
    EXPECT_FALSE(trace->isEnabled());
}

TEST_F(AutomatedDiagnostics, ASecondStartDuringARunIsIgnored)
{
    make(numbered({ Action::Wait { 100 } }));
    coordinator->start();
    coordinator->start();
    // Only the first start gives a notice; a second one accepted would make this 2.
    EXPECT_EQ(host->progressChanges, 1);
    runToEnd();
    // Counted once, the session closes with the run.
    EXPECT_FALSE(trace->isEnabled());
    const auto records = finishedRecords();
    EXPECT_EQ(named(records, "automatedScenario.started").size(), 1u);
    EXPECT_EQ(outcome(records), "completed");
}

TEST_F(AutomatedDiagnostics, CancelBeforeTheFirstStepEndsTheRunCancelled)
{
    make();
    coordinator->start();
    // No virtual time has passed since start(), so no step has begun yet. The started and ended
    // records are still written as a pair.
    coordinator->cancel();
    runToEnd();
    EXPECT_EQ(coordinator->progressPercent(), std::nullopt);
    const auto records = finishedRecords();
    EXPECT_THAT(names(records), ::testing::IsSupersetOf({ "automatedScenario.started", "automatedScenario.ended" }));
    EXPECT_TRUE(stepsBegun(records).empty());
    EXPECT_EQ(outcome(records), "cancelled");
}

TEST_F(AutomatedDiagnostics, ARunEndsWhenTheMediaChangesBetweenSteps)
{
    make();
    coordinator->start();
    scheduler.advance(1.2); // into step 4's wait
    const auto progress = coordinator->progressPercent();
    host->playback->values.state.url = "/media/other.mp4";
    runToEnd();
    const auto records = finishedRecords();
    // Step 4 is listed because it had begun before the file changed; step 5 no longer begins.
    EXPECT_THAT(stepsBegun(records), ElementsAre(1, 2, 3, 4));
    // Progress counts completed steps, three at this point, and 300 / 365 in whole numbers is 0.
    EXPECT_EQ(progress, 3 * 100 / 365);
    EXPECT_EQ(outcome(records), "media-changed");
}

TEST_F(AutomatedDiagnostics, ARunWhoseWindowHasGoneEndsQuietly)
{
    make();
    coordinator->start();
    scheduler.advance(0.2); // into step 2's wait
    // The weak pointer expires as soon as the test lets go, which proves that the coordinator does
    // not keep the host alive during a wait.
    const std::weak_ptr<FakeDiagnosticsHost> gone = host;
    host.reset();
    ASSERT_TRUE(gone.expired());
    runToEnd();
    const auto records = finishedRecords();
    EXPECT_THAT(stepsBegun(records), ElementsAre(1, 2));
    // A host that has gone gives the same outcome as a changed file.
    EXPECT_EQ(outcome(records), "media-changed");
}

TEST_F(AutomatedDiagnostics, AFailingStepEndsTheRunUncounted)
{
    host->playback->anchorAnswer = false; // step 1's reset never settles
    make();
    coordinator->start();
    runToEnd();
    const auto records = finishedRecords();
    EXPECT_THAT(stepsBegun(records), ElementsAre(1));
    EXPECT_EQ(outcome(records), "action-failed");
    EXPECT_EQ(host->progressChanges, 2); // start and end, no completed step
}

TEST_F(AutomatedDiagnostics, AnUnsettledFinalPauseFailsTheRunAtNinetyNinePercent)
{
    make();
    // Once step 364 has completed, a transition stays on.
    coordinator->start();
    // The notices are the start plus the completed steps, so the count reaches 365 just when step
    // 364 is done and only the final pause is left.
    while (coordinator->isRunning() && host->progressChanges < 1 + 364)
        scheduler.advanceTo(scheduler.nextFireTime());
    // A position owner that stays set keeps the final pause from settling.
    host->playback->values.diagnosticsSnapshot.positionOwner = "pause settlement";
    const double began = scheduler.now();
    scheduler.advance(1);
    EXPECT_TRUE(coordinator->isRunning());
    // 364 * 100 / 365 is 99.7, cut down to 99. The last step is not counted while it still waits
    // to settle.
    EXPECT_EQ(coordinator->progressPercent(), 99);
    runToEnd();
    EXPECT_EQ(coordinator->progressPercent(), std::nullopt);
    // Settling has 5 s. The extra 0.1 s leaves room for a last poll that falls just after the
    // limit.
    EXPECT_GE(scheduler.now() - began, 5);
    EXPECT_LT(scheduler.now() - began, 5.1);
    const auto records = finishedRecords();
    EXPECT_EQ(outcome(records), "action-failed");
    const auto unsettled = named(records, "automatedScenario.finalPauseUnsettled");
    ASSERT_EQ(unsettled.size(), 1u);
    EXPECT_EQ(unsettled.front().category, PlaybackTraceCategory::presentation);
    // A pause has no target position, so the record carries none and the target counts as matched.
    EXPECT_EQ(unsettled.front().requestedPosition, std::nullopt);
    EXPECT_EQ(unsettled.front().payload.at("targetMatches"), PlaybackTraceValue(true));
}

// The settle wait of step 1 (reset to 40 %, 48 s of the 120 s clip).
TEST_F(AutomatedDiagnostics, ResetSettleWaitFailures)
{
    struct Case {
        const char* name;
        std::function<void(FakeDiagnosticsHost&)> setUp;
        // Runs once the anchor wait has begun.
        std::function<void(FakeDiagnosticsHost&)> during;
        // Whether a resetUnsettled record is expected. Opening another file fails the step without
        // one, and the reason and targetMatches of that row are then not compared.
        bool recorded;
        const char* reason;
        bool targetMatches;
        // Seconds from the start of the wait to the failure.
        double failsAfter;
    };
    const Case cases[] = {
        { "an anchor that never comes", [](FakeDiagnosticsHost& host) { host.playback->anchorAnswer = false; }, {},
            true, "anchor-timed-out", true, 0.05 },
        { "a snapshot that never settles",
            [](FakeDiagnosticsHost& host) {
                host.seekSettles = false;
                // 48 is the target itself, so the position matches and the remaining seekHold
                // owner is what keeps the snapshot unsettled.
                host.playback->values.diagnosticsSnapshot.authoritativePosition = 48;
                host.playback->values.diagnosticsSnapshot.framePresentationOwner = "seekHold";
            },
            {}, true, "temporary-ownership-or-transition-remains", true, 5.0 },
        { "another file opened during the wait", [](FakeDiagnosticsHost&) {},
            [](FakeDiagnosticsHost& host) { host.playback->values.state.url = "/media/other.mp4"; }, false, "", false,
            0.05 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The case before destroyed its trace to finish the writer, so each one needs a new trace.
        // The fixture's observer belonged to the first trace, hence the observer set below.
        trace = std::make_unique<PlaybackTrace>(environment());
        std::vector<PlaybackTraceRecord> recordsOfCase;
        std::mutex recordsMutex;
        trace->setRecordObserver([&](const PlaybackTraceRecord& record) {
            std::lock_guard guard(recordsMutex);
            recordsOfCase.push_back(record);
        });
        host = std::make_shared<FakeDiagnosticsHost>(scheduler);
        testCase.setUp(*host);
        make(numbered({ Action::Reset { 40 } }));
        coordinator->start();
        // Runs what is due without moving time, so the reset has begun and stands in its anchor
        // wait. The change in "during" then falls inside that wait.
        scheduler.runDue();
        ASSERT_EQ(host->playback->pendingStableAnchorWaits(), 1u);
        const double began = scheduler.now();
        if (testCase.during)
            testCase.during(*host);
        runToEnd();
        // The tolerance covers one poll of 20 ms and a little rounding.
        EXPECT_NEAR(scheduler.now() - began, testCase.failsAfter, 0.021);
        // The same shutdown order as in finishedRecords(), for the records collected by this case.
        coordinator.reset();
        trace.reset();
        QCoreApplication::processEvents();
        const auto unsettled = named(recordsOfCase, "automatedScenario.resetUnsettled");
        ASSERT_EQ(unsettled.size(), testCase.recorded ? 1u : 0u);
        EXPECT_EQ(outcome(recordsOfCase), "action-failed");
        if (!testCase.recorded)
            continue;
        const auto& record = unsettled.front();
        EXPECT_EQ(record.requestedPosition, 48);
        EXPECT_EQ(record.payload.at("reason").asString(), testCase.reason);
        EXPECT_EQ(record.payload.at("targetMatches"), PlaybackTraceValue(testCase.targetMatches));
        // The record gives the whole limit of 5 s, even where the anchor wait failed after 0.05 s.
        EXPECT_EQ(record.payload.at("timeout").asDouble(), 5);
        EXPECT_EQ(record.payload.at("anchorEstablished"), PlaybackTraceValue(std::string(testCase.reason) != "anchor-timed-out"));
        EXPECT_TRUE(record.payload.at("outstandingState").asString()->starts_with("UI: paused\n"));
    }
}

TEST_F(AutomatedDiagnostics, AnUnsettledSnapshotIsPolledEveryTwentyMilliseconds)
{
    host->seekSettles = false;
    // A transition that stays set keeps the reset unsettled, so polling goes on until the limit.
    host->playback->values.diagnosticsSnapshot.transition = PlaybackTransitionDiagnostics {};
    make(numbered({ Action::Reset { 40 } }));
    coordinator->start();
    scheduler.advance(0.05); // the anchor comes
    std::vector<double> polls;
    while (coordinator->isRunning()) {
        // Jumping from timer to timer makes each recorded time the exact moment a timer fired.
        scheduler.advanceTo(scheduler.nextFireTime());
        polls.push_back(scheduler.now());
    }
    // 20 ms apart until 5 s after the wait began, the anchor's time included.
    ASSERT_GT(polls.size(), 200u);
    // The last gap is left out, since the limit may cut it short.
    for (std::size_t index = 1; index + 1 < polls.size(); ++index)
        EXPECT_NEAR(polls[index] - polls[index - 1], 0.02, 1e-9);
}

// One row of the table below: the actions to run, the playback position in seconds they start
// from, and the complete list of host calls expected, in order. An extra call fails the row just
// as a missing one does.
struct ActionCase {
    const char* name;
    std::vector<Action> actions;
    double position;
    std::vector<std::string> calls;
};

TEST_F(AutomatedDiagnostics, ActionsReachTheHostAsAUserWould)
{
    // From 0 s, a scrub of -3 % of the 120 s clip would aim at -3.6 s. All 20 targets are clamped
    // to 0, and as the position never moves the direction stays "none".
    const std::vector<std::string> twentyAtZero(20, "updateScrub(0, none)");
    std::vector<std::string> scrubFromZero { "beginScrub" };
    scrubFromZero.insert(scrubFromZero.end(), twentyAtZero.begin(), twentyAtZero.end());
    scrubFromZero.push_back("endScrub(0)");
    // Tracking begun by the scenario is ended before the next input: a pause or a step ends it
    // without resuming, a play ends it with resume. A pause then needs no call of its own, while a
    // step still pauses first. Targets are shares of 120 s, so 99.8 % is 119.76.
    const ActionCase cases[] = {
        { "track 0 does nothing", { Action::Track { 0 } }, 48, {} },
        { "pause while tracking ends it without a pause", { Action::Track { 2 }, Action::Pause {} }, 48,
            { "track(2)", "endTracking(resume: false)" } },
        { "play while tracking resumes", { Action::Track { 2 }, Action::Play { 1.5 } }, 48,
            { "track(2)", "endTracking(resume: true)", "selectSpeed(1.5)", "play" } },
        { "one repeated step", { Action::StepRepeated { Direction::forward, 1, 120 } }, 48,
            { "pause", "step(forward)" } },
        { "alternating steps", { Action::AlternatingSteps { 6, 35 } }, 48,
            { "pause", "step(forward)", "step(backward)", "step(forward)", "step(backward)", "step(forward)",
                "step(backward)" } },
        { "a scrub back from the start stays there",
            { Action::Scrub { -3, 500, 20 } }, 0, scrubFromZero },
        { "seek to 100 %", { Action::Seek { 100 } }, 48, { "seek(120)" } },
        { "reset to 99.8 %", { Action::Reset { 99.8 } }, 48, { "selectSpeed(1)", "pause", "seek(119.76)" } },
        { "a step ends the scenario's tracking", { Action::Track { -4 }, Action::Step { Direction::backward } }, 48,
            { "track(-4)", "endTracking(resume: false)", "pause", "step(backward)" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        host = std::make_shared<FakeDiagnosticsHost>(scheduler);
        host->playback->values.state.position = testCase.position;
        make(numbered(testCase.actions));
        coordinator->start();
        runToEnd();
        EXPECT_THAT(host->callNames(), ElementsAreArray(testCase.calls));
    }
}

TEST_F(AutomatedDiagnostics, StepRepeatedOnceDoesNotPause)
{
    make(numbered({ Action::StepRepeated { Direction::forward, 1, 120 }, Action::Wait { 0 } }));
    coordinator->start();
    const double began = scheduler.now();
    runToEnd();
    // The interval lies between repeats, so a single step never waits its 120 ms and virtual time
    // does not move. The pause in the test's name is this wait; the host still gets its "pause"
    // call, as the table above shows.
    EXPECT_EQ(scheduler.now(), began);
}

TEST_F(AutomatedDiagnostics, ScrubPathTargetsAreMeasuredFromItsOrigin)
{
    make(numbered({ Action::ScrubPath { { -12, 5, -3 }, 60, 6 } }));
    coordinator->start();
    runToEnd();
    const auto calls = host->callNames();
    // One opening call, 18 updates and one end, so update n is calls[n].
    ASSERT_EQ(calls.size(), 1u + 18 + 1);
    // Segment ends are counted from the origin of 48 s, not from the end before: -12 % is 48 -
    // 14.4 = 33.6, +5 % is 48 + 6 = 54, and -3 % is 48 - 3.6 = 44.4. Each segment has six equal
    // steps. The first moves by 14.4 / 6 = 2.4 to 45.6, the second by (54 - 33.6) / 6 = 3.4 to 37.
    EXPECT_EQ(calls[1], "updateScrub(45.6, backward)");
    EXPECT_EQ(calls[6], "updateScrub(33.6, backward)");
    EXPECT_EQ(calls[7], "updateScrub(37, forward)");
    EXPECT_EQ(calls[12], "updateScrub(54, forward)");
    EXPECT_EQ(calls[18], "updateScrub(44.4, backward)");
    EXPECT_EQ(calls[19], "endScrub(44.4)");
}

TEST_F(AutomatedDiagnostics, NavigationBackwardNearTheStartClampsToZero)
{
    // 8 % of 120 s is 9.6 s, more than the 2 s before this position, so the target is 0 and not
    // -7.6.
    host->playback->values.state.position = 2;
    make(numbered({ Action::Navigate { Direction::backward, 8, 500, 30 } }));
    coordinator->start();
    runToEnd();
    const auto calls = host->callNames();
    ASSERT_EQ(calls.size(), 1u + 30 + 1);
    EXPECT_EQ(calls.front(), "prepareForPositionMovement");
    EXPECT_EQ(calls[30], "preview(0)");
    EXPECT_EQ(calls.back(), "endNavigation(0, resume: false)");
}

TEST_F(AutomatedDiagnostics, CancelDuringANavigationEndsItAtItsLastPreview)
{
    // Playing first makes the navigation start from expected playback, so its end has to resume.
    make(numbered({ Action::Play { 1 }, Action::Navigate { Direction::forward, 8, 500, 30 } }));
    coordinator->start();
    // A fifth of the navigation's 500 ms, so some of its 30 previews have been sent but not all.
    scheduler.advance(0.1);
    coordinator->cancel();
    runToEnd();
    auto calls = host->callNames();
    const auto previews = std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.starts_with("preview"); });
    EXPECT_GT(previews, 1);
    EXPECT_LT(previews, 30);
    ASSERT_GE(calls.size(), 2u);
    // The last preview's position, resuming as the playback was expected to.
    const std::string last = calls[calls.size() - 2];
    // Cuts the position out of the preview call: "preview(" is 8 characters and the closing
    // bracket one more. For "preview(50)", 11 characters long, that leaves the 2 characters "50".
    EXPECT_EQ(calls.back(), "endNavigation(" + last.substr(8, last.size() - 9) + ", resume: true)");
    EXPECT_EQ(outcome(finishedRecords()), "cancelled");
}

TEST_F(AutomatedDiagnostics, CancelWithoutARunEndsTheScenariosTracking)
{
    // Tracking is the only step, so the run completes with tracking still on and it is left to
    // cancel() to end it.
    make(numbered({ Action::Track { 8 } }));
    coordinator->start();
    runToEnd();
    // Drops the calls of the run itself, so only those made by cancel() are compared.
    host->calls.clear();
    coordinator->cancel();
    // Nothing is left to end the second time, so the two calls together give a single endTracking.
    coordinator->cancel();
    EXPECT_THAT(host->callNames(), ElementsAre("endTracking(resume: false)"));
}

} // namespace
} // namespace orvan::test
