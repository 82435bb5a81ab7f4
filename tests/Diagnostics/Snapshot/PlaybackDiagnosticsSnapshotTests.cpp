/*
 * Fixes the exact text of a diagnostics snapshot and the rules behind it: rounding, placeholders
 * for absent values, and the names of states and operations. Most tests fill in only the fields
 * they need, render the snapshot and compare either the whole text or single lines by index. The
 * others check how a full playback state is reduced to its diagnostics form, how speeds are
 * written, and when a snapshot counts as a settled pause.
 */
#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"

#include "Diagnostics/Snapshot/DiagnosticsText.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace orvan {
namespace {

// A final newline adds no entry and empty text gives no lines, so the size checks count lines that
// hold text or lie between newlines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(PlaybackDiagnosticsSnapshot, FullSnapshotReadsAsNineLines)
{
    // Every optional part is filled in, so each line appears in its longest form. Values differ
    // from one another where they could be mixed up, such as render serials 42, 41 and 40.
    const PlaybackDiagnosticsSnapshot snapshot {
        .userFacingState = UserFacingPlaybackState::tracking,
        .isScrubbing = true,
        .internalState = DiagnosticsInternalPlaybackState::logicalClock(-2.5),
        .presentedPosition = 12.345678,
        .authoritativePosition = 12.5,
        .engineReportedPosition = 12.4,
        .positionOwner = "appDriven",
        .framePresentationOwner = "mpvLatest",
        .latestRenderSerial = 42,
        .displayedRenderSerial = 41,
        .heldRenderSerial = 40,
        .activeOperation = PlaybackTransition { .identity = 7,
            .operation = PlaybackTransitionOperation::transportHandoff(),
            .destination = PlaybackTransitionDestination::logicalClock(-2.5) },
        .transition = PlaybackTransitionDiagnostics {
            .identity = 7,
            .source = "primaryClock@1.0",
            .destination = "logicalClock@-2.5",
            .phase = "preparing-destination",
            .owner = "transport",
            .waitingFor = { "destination preparation" },
            .producers = { "cancellable movement command worker", "transport executor" },
            .supersededBy = "transport #6",
            .phaseAge = 1.26,
            .producersRemainCapable = true,
        },
        .enginePaused = false,
        .requestedSpeed = -2.5,
        .observedSpeed = 1.0,
        .hardwareDecoding = "vaapi",
        .duration = 3600,
        .estimatedFrameNumber = 308,
        .estimatedFrameCount = 90000,
        .framesPerSecond = 23.976,
        .droppedFrameCount = 3,
    };
    // Positions and the duration get three decimals (12.345678 becomes 12.346, 3600 becomes
    // 3600.000) and the phase age gets one (1.26 becomes 1.3s). The transition's source and
    // destination are copied as given, so they keep their "@1.0" form while the speeds on other
    // lines read "1×".
    EXPECT_EQ(snapshot.displayText(),
        "UI: tracking (scrubbing)\n"
        "Internal: appDriven @ -2.5×\n"
        "Position: presented 12.346 | authoritative 12.500 | engine 12.400\n"
        "Ownership: position appDriven | frame mpvLatest\n"
        "Render: latest 42 | displayed 41 | held 40\n"
        "Operation: transport-handoff #7\n"
        "Transition: #7 primaryClock@1.0 → logicalClock@-2.5 | preparing-destination | owner transport"
        " | waiting destination preparation | producers cancellable movement command worker, transport executor"
        " (capable: yes) | age 1.3s | superseded by transport #6\n"
        "Engine: pause no | requested -2.5× | observed 1× | hwdec vaapi\n"
        "Media: duration 3600.000 | frame 308 / 90000 | FPS 23.976 | dropped 3");
}

TEST(PlaybackDiagnosticsSnapshot, EmptySnapshotShowsDashesForEveryAbsentValue)
{
    // Absent values and owners become dashes, but a missing operation or transition reads "none".
    // The two state lines have no dash because those fields have defaults, which are both paused.
    // There are still nine lines, so the indexes used in other tests hold.
    EXPECT_EQ(PlaybackDiagnosticsSnapshot {}.displayText(),
        "UI: paused\n"
        "Internal: stablePaused\n"
        "Position: presented — | authoritative — | engine —\n"
        "Ownership: position — | frame —\n"
        "Render: latest — | displayed — | held —\n"
        "Operation: none\n"
        "Transition: none\n"
        "Engine: pause — | requested — | observed — | hwdec —\n"
        "Media: duration — | frame — | FPS — | dropped —");
}

TEST(PlaybackDiagnosticsSnapshot, TransitionWithoutWorkListsNothingAndNone)
{
    // The transition leaves its lists, age and superseding entry unset. Empty lists read "nothing"
    // and "none", the age falls back to 0.0s, and the "superseded by" part is dropped entirely.
    const PlaybackDiagnosticsSnapshot snapshot {
        .internalState = DiagnosticsInternalPlaybackState::primaryClock(1),
        .transition = PlaybackTransitionDiagnostics { .identity = 3, .source = "pausedAnchor", .destination = "primaryClock@1.0", .phase = "awaiting-engine-preparation", .owner = "transport" },
        .estimatedFrameCount = 100, // a count without a number shows nothing
    };
    const std::vector<std::string> lines = linesOf(snapshot.displayText());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "Internal: engineDriven @ 1×");
    EXPECT_EQ(lines[6],
        "Transition: #3 pausedAnchor → primaryClock@1.0 | awaiting-engine-preparation | owner transport"
        " | waiting nothing | producers none (capable: no) | age 0.0s");
    EXPECT_EQ(lines[8], "Media: duration — | frame — | FPS — | dropped —");
}

TEST(PlaybackDiagnosticsSnapshot, UserFacingStateAndOperationAreNamed)
{
    using Operation = PlaybackTransitionOperation;
    const auto paused = PlaybackTransitionDestination::pausedAnchor();
    // The second argument of seek selects "accurate" or "fast", and its position is rounded to
    // three decimals, 12.3456 giving 12.346. For a frame step only the direction is shown; the 4
    // does not appear.
    const std::vector<std::pair<Operation, std::string>> operations {
        { Operation::seek(12.3456, true), "Operation: seek accurate to 12.346 #9" },
        { Operation::seek(0, false), "Operation: seek fast to 0.000 #9" },
        { Operation::neighbouringFrame(4, KeyboardNavigationDirection::backward), "Operation: frame-step backward #9" },
        { Operation::neighbouringFrame(4, KeyboardNavigationDirection::forward), "Operation: frame-step forward #9" },
        { Operation::transitionToStablePaused(), "Operation: pause #9" },
        { Operation::transportHandoff(), "Operation: transport-handoff #9" },
        { Operation::scrub(), "Operation: scrub #9" },
    };
    for (const auto& [operation, expected] : operations) {
        // All cases share identity 9 and a paused destination. The identity ends each expected
        // line, and the destination is not part of it.
        const PlaybackDiagnosticsSnapshot snapshot {
            .userFacingState = UserFacingPlaybackState::playing,
            .activeOperation = PlaybackTransition { .identity = 9, .operation = operation, .destination = paused },
        };
        const std::vector<std::string> lines = linesOf(snapshot.displayText());
        ASSERT_EQ(lines.size(), 9u);
        EXPECT_EQ(lines[0], "UI: playing");
        EXPECT_EQ(lines[5], expected);
    }
}

TEST(PlaybackDiagnosticsSnapshot, InternalStateKeepsTheClockOrTheTransitionsDestination)
{
    using Destination = PlaybackTransitionDestination;
    // Identity 3 and the handoff operation are absent from the expected values below: the reduced
    // state keeps only where the transition is going.
    const auto handoff = [](const Destination& destination) {
        return InternalPlaybackState::transitioning(PlaybackTransition {
            .identity = 3, .operation = PlaybackTransitionOperation::transportHandoff(), .destination = destination });
    };
    // The session, generation and position must all disappear in the reduction, since the expected
    // value is a plain pausedAnchor(). With a random session ID, the match cannot depend on one
    // particular session.
    const StablePausedState paused { .anchor = StablePlaybackAnchor {
                                         .mediaSessionID = MediaSessionID(Uuid::random()), .generation = 2, .position = 4 } };
    // Each row holds the full state, its reduced form and its text. Engine-driven playback maps to
    // the primary clock and app-driven playback to the logical clock, with the signed speed kept,
    // so appDriven(-2) reads "appDriven @ -2×".
    const std::vector<std::tuple<InternalPlaybackState, DiagnosticsInternalPlaybackState, std::string>> cases {
        { InternalPlaybackState::engineDriven(1.5), DiagnosticsInternalPlaybackState::primaryClock(1.5),
            "engineDriven @ 1.5×" },
        { InternalPlaybackState::appDriven(-2), DiagnosticsInternalPlaybackState::logicalClock(-2),
            "appDriven @ -2×" },
        { handoff(Destination::primaryClock(2)),
            DiagnosticsInternalPlaybackState::transitioning(Destination::primaryClock(2)),
            "transitioning to primary clock @ 2×" },
        { handoff(Destination::logicalClock(-0.5)),
            DiagnosticsInternalPlaybackState::transitioning(Destination::logicalClock(-0.5)),
            "transitioning to logical clock @ -0.5×" },
        { handoff(Destination::pausedAnchor()),
            DiagnosticsInternalPlaybackState::transitioning(Destination::pausedAnchor()),
            "transitioning to paused anchor" },
        { InternalPlaybackState::stablePaused(paused), DiagnosticsInternalPlaybackState::pausedAnchor(),
            "stablePaused" },
    };
    for (const auto& [state, expected, text] : cases) {
        const DiagnosticsInternalPlaybackState reduced(state);
        EXPECT_EQ(reduced, expected);
        EXPECT_EQ(reduced.description(), text);
    }
}

TEST(PlaybackDiagnosticsSnapshot, SpeedsAreWholeOrShortest)
{
    // Whole speeds are written out in full, so 1e7 gives 10000000 and not an exponent. Others drop
    // trailing zeros and stop at six digits here, so a third gives 0.333333.
    const std::vector<std::pair<double, std::string>> cases {
        { 1.0, "1×" },
        { 0.25, "0.25×" },
        { 1.5, "1.5×" },
        { 60, "60×" },
        { -1, "-1×" },
        { 1.0 / 3, "0.333333×" },
        { 1e7, "10000000×" },
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(DiagnosticsText::speed(value), expected);
    }
}

TEST(PlaybackDiagnosticsSnapshot, ASettledPauseNeedsEveryOwnerAtRest)
{
    // Only three fields are needed, because the defaults already mean paused, not scrubbing, and
    // without an operation or transition.
    const PlaybackDiagnosticsSnapshot settled {
        .internalState = DiagnosticsInternalPlaybackState::pausedAnchor(),
        .positionOwner = "stablePaused",
        .framePresentationOwner = "mpvLatest",
    };
    EXPECT_TRUE(settled.isSettledDiagnosticPause());
    auto heldBySettledPause = settled;
    // The picture may have either of two owners in a settled pause: "mpvLatest" or "settledPause".
    heldBySettledPause.framePresentationOwner = "settledPause";
    EXPECT_TRUE(heldBySettledPause.isSettledDiagnosticPause());

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; its signature
        // also fixes the type of their auto parameter.
        void (*unsettle)(PlaybackDiagnosticsSnapshot&);
    };
    // Each row breaks a single condition, so a failure names the rule that was lost. For the
    // operation and the transition, a default-constructed value is enough: being present is what
    // counts.
    const Case cases[] = {
        { "playing", [](auto& s) { s.userFacingState = UserFacingPlaybackState::playing; } },
        { "scrubbing", [](auto& s) { s.isScrubbing = true; } },
        { "transitioning",
            [](auto& s) {
                // Heading for a paused anchor is not the same as resting on one, so this must not
                // count as settled.
                s.internalState = DiagnosticsInternalPlaybackState::transitioning(PlaybackTransitionDestination::pausedAnchor());
            } },
        { "a seek owns the position", [](auto& s) { s.positionOwner = "seek"; } },
        { "no position owner", [](auto& s) { s.positionOwner.reset(); } },
        { "a hold owns the picture", [](auto& s) { s.framePresentationOwner = "seekHold"; } },
        { "an operation", [](auto& s) { s.activeOperation = PlaybackTransition {}; } },
        { "a transition", [](auto& s) { s.transition = PlaybackTransitionDiagnostics {}; } },
    };
    for (const auto& testCase : cases) {
        // A fresh copy for each case keeps one row's change from hiding the effect of the next.
        auto snapshot = settled;
        testCase.unsettle(snapshot);
        EXPECT_FALSE(snapshot.isSettledDiagnosticPause()) << testCase.name;
    }
}

} // namespace
} // namespace orvan
