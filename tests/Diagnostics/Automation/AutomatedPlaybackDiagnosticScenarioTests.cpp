/*
 * Pins the scenario's step table, the text its actions print and the conversions of a direction.
 * The table tests look steps up by their number, counted from 1, and compare whole Action values,
 * so an inserted or removed step shows as a shift at the sampled numbers. The text tests call
 * description() on values made by hand, to reach zero, negative and fractional numbers. No
 * coordinator, host or clock takes part.
 */
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticScenario.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Action = AutomatedPlaybackDiagnosticAction;
constexpr auto forward = AutomatedPlaybackDiagnosticDirection::forward;
constexpr auto backward = AutomatedPlaybackDiagnosticDirection::backward;

// Goes by position: step 1 is index 0. A number past the table makes at() throw, and so does 0,
// which wraps round to a huge index. The reference returned relies on steps() handing out a table
// that outlives the call.
const Action& action(std::size_t number) { return AutomatedPlaybackDiagnosticScenario::steps().at(number - 1).action; }

TEST(AutomatedPlaybackDiagnosticScenario, Holds365NumberedStepsEndingInAPause)
{
    const auto& steps = AutomatedPlaybackDiagnosticScenario::steps();
    ASSERT_EQ(steps.size(), 365u);
    // Numbers have to run without gaps, so that action(n), which goes by position, and the step's
    // own number mean the same step.
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].number, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(action(365), Action::Pause {});
}

TEST(AutomatedPlaybackDiagnosticScenario, StepsReadAsTheTraceLabelsThem)
{
    // Step 84 prints its sign, +3%, while step 103 leaves the sign to the word backward.
    const std::pair<std::size_t, const char*> cases[] = {
        { 1, "reset paused at 40%" },
        { 15, "step forward ×5 every 120 ms" },
        { 19, "alternate forward/backward steps ×6 every 35 ms" },
        { 23, "continuous frame playback backward for 500 ms" },
        { 62, "regular playback at 0.75×" },
        { 84, "scrub +3% over 500 ms in 20 updates" },
        { 92, "scrub path -12%, +5%, -3% over 60 ms per segment in 6 updates each" },
        { 94, "track backward at 4×" },
        { 103, "navigate backward 8% over 500 ms in 30 updates" },
        { 145, "seek to 0.2%" },
        { 149, "reset paused at 99.8%" },
        { 175, "pause" },
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(action(number).description(), text) << number;
}

TEST(AutomatedPlaybackDiagnosticScenario, TheGeneratedRunsFollowTheLiteralSteps)
{
    EXPECT_EQ(action(176), Action::Reset { 40 });
    EXPECT_EQ(action(177), Action::Track { 8 });
    EXPECT_EQ(action(192), Action::Wait { 500 });
    // Steps 193 to 198 track at 8, hold for 500 ms, change to 4, wait 0 ms, pause and wait 200 ms.
    // The wait after the change is step 196; six steps on, step 202 has 10 ms in the same place.
    const Action transition[] = { Action::Track { 8 }, Action::Wait { 500 }, Action::Track { 4 }, Action::Wait { 0 }, Action::Pause {}, Action::Wait { 200 } };
    for (std::size_t i = 0; i < std::size(transition); ++i)
        EXPECT_EQ(action(193 + i), transition[i]) << 193 + i;
    EXPECT_EQ(action(196), Action::Wait { 0 });
    EXPECT_EQ(action(202), Action::Wait { 10 });
    EXPECT_EQ(action(225), Action::Track { 0.25 });
    EXPECT_EQ(action(226), Action::Wait { 0 });
    EXPECT_EQ(action(339), Action::Track { 8 });
    EXPECT_EQ(action(340), Action::Wait { 150 });
    EXPECT_EQ(action(343), Action::Reset { 40 });
    EXPECT_EQ(action(347), Action::Wait { 3000 });
    // Two pauses follow each other here, so the scenario also pauses when it has just paused.
    EXPECT_EQ(action(360), Action::Pause {});
    EXPECT_EQ(action(361), Action::Pause {});
    EXPECT_EQ(action(363), Action::Track { 0.25 });
}

TEST(AutomatedPlaybackDiagnosticAction, NumbersPrintWholeWithoutAPointAndSignedWithTheirSign)
{
    // The sign of a tracking rate picks the word, with 0 counting as forward. Negative zero must
    // print as +0%, an empty path leaves nothing before its percent sign, and a navigation by -5
    // prints 5% because the direction is already named.
    const std::pair<Action, const char*> cases[] = {
        { Action::Reset { 0 }, "reset paused at 0%" },
        { Action::Track { 0 }, "track forward at 0×" },
        { Action::Track { -0.25 }, "track backward at 0.25×" },
        { Action::Track { 8 }, "track forward at 8×" },
        { Action::Play { 1.5 }, "regular playback at 1.5×" },
        { Action::Scrub { 0, 10, 1 }, "scrub +0% over 10 ms in 1 updates" },
        { Action::Scrub { -0.0, 10, 1 }, "scrub +0% over 10 ms in 1 updates" },
        { Action::Scrub { -12, 300, 20 }, "scrub -12% over 300 ms in 20 updates" },
        { Action::Scrub { 2.5, 300, 20 }, "scrub +2.5% over 300 ms in 20 updates" },
        { Action::ScrubPath { {}, 60, 6 }, "scrub path % over 60 ms per segment in 6 updates each" },
        { Action::Navigate { backward, -5, 250, 15 }, "navigate backward 5% over 250 ms in 15 updates" },
        { Action::Step { backward }, "step backward" },
        { Action::StepRepeated { backward, 3, 80 }, "step backward ×3 every 80 ms" },
        { Action::FramePlayback { forward, 500 }, "continuous frame playback forward for 500 ms" },
        { Action::Wait { 0 }, "wait 0 ms" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.description(), text) << text;
}

TEST(AutomatedPlaybackDiagnosticAction, OnlyAWaitIsNoInput)
{
    // The length plays no part: a wait of 0 ms is still a wait.
    EXPECT_FALSE(Action(Action::Wait { 0 }).isInput());
    EXPECT_FALSE(Action(Action::Wait { 500 }).isInput());
    EXPECT_TRUE(Action(Action::Pause {}).isInput());
    EXPECT_TRUE(Action(Action::Reset { 40 }).isInput());
}

TEST(AutomatedPlaybackDiagnosticDirection, ReadsOnlyItsRawValues)
{
    // Matching is exact, so a capital letter gives nullopt and no fallback direction.
    EXPECT_EQ(automatedPlaybackDiagnosticDirection("forward"), forward);
    EXPECT_EQ(automatedPlaybackDiagnosticDirection("backward"), backward);
    EXPECT_EQ(automatedPlaybackDiagnosticDirection("Forward"), std::nullopt);
    EXPECT_EQ(rawValue(backward), "backward");
    EXPECT_EQ(playbackDirection(backward), KeyboardNavigationDirection::backward);
    EXPECT_EQ(playbackDirection(forward), KeyboardNavigationDirection::forward);
}

} // namespace
} // namespace orvan
