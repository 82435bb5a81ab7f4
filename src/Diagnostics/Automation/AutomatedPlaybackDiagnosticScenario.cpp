/*
 * Builds the fixed list of numbered actions that makes up the diagnostic scenario and hands out
 * one shared copy. Small helpers create the actions, StepList numbers them as they are appended,
 * and build joins a hand-written part with several generated ones. A step's number is its place in
 * the list, so inserting an action anywhere shifts the number of every step after it. The list is
 * built on the first call to steps and is constant from then on.
 */
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticScenario.hpp"

#include <initializer_list>
#include <utility>

namespace orvan::AutomatedPlaybackDiagnosticScenario {
namespace {

using Action = AutomatedPlaybackDiagnosticAction;
constexpr auto forward = AutomatedPlaybackDiagnosticDirection::forward;
constexpr auto backward = AutomatedPlaybackDiagnosticDirection::backward;

// These helpers return the common Action type through its converting constructor, which lets one
// braced list mix different kinds of action.
Action reset(double toPercent) { return Action::Reset { toPercent }; }
Action wait(std::int64_t milliseconds) { return Action::Wait { milliseconds }; }
Action play(double speed) { return Action::Play { speed }; }
Action step(AutomatedPlaybackDiagnosticDirection direction) { return Action::Step { direction }; }
Action stepRepeated(AutomatedPlaybackDiagnosticDirection direction, std::int64_t count, std::int64_t interval)
{
    return Action::StepRepeated { direction, count, interval };
}
Action alternatingSteps(std::int64_t count, std::int64_t interval) { return Action::AlternatingSteps { count, interval }; }
Action framePlayback(AutomatedPlaybackDiagnosticDirection direction, std::int64_t milliseconds)
{
    return Action::FramePlayback { direction, milliseconds };
}
Action track(double rate) { return Action::Track { rate }; }
Action seek(double toPercent) { return Action::Seek { toPercent }; }
Action scrub(double relativePercent, std::int64_t milliseconds, std::int64_t updates)
{
    return Action::Scrub { relativePercent, milliseconds, updates };
}
Action scrubPath(std::vector<double> relativePercents, std::int64_t millisecondsPerSegment, std::int64_t updatesPerSegment)
{
    // The vector is taken by value and moved on, so the targets are not copied again here.
    return Action::ScrubPath { std::move(relativePercents), millisecondsPerSegment, updatesPerSegment };
}
Action navigate(AutomatedPlaybackDiagnosticDirection direction, double relativePercent, std::int64_t milliseconds,
    std::int64_t updates)
{
    return Action::Navigate { direction, relativePercent, milliseconds, updates };
}
Action pause() { return Action::Pause {}; }

// Collects actions in order and gives each one its number. Both append overloads end in the
// single-action one, so numbering happens in one place.
class StepList {
public:
    void append(Action action)
    {
        // The size is read before the step is added, so numbers start at 1 and have no gaps: with
        // 14 steps present, the next is 15.
        steps_.push_back({ static_cast<std::int64_t>(steps_.size()) + 1, std::move(action) });
    }

    void append(std::initializer_list<Action> actions)
    {
        // Elements of an initializer list are const, so each action is copied into the list,
        // including the targets of a scrub path.
        for (const auto& action : actions)
            append(action);
    }

    // Holds one rate, switches to another, holds it for the given time and
    // pauses.
    void appendRateTransition(double from, double to, std::int64_t pauseAfter)
    {
        // Adds six steps each time. From 8 to 4 with a hold of 0 gives track 8, wait 500, track 4,
        // wait 0, pause, wait 200; the zero wait is still a numbered step.
        append({ track(from), wait(500), track(to), wait(pauseAfter), pause(), wait(200) });
    }

    // Moves the steps out, so this must be the last use of the list.
    std::vector<AutomatedPlaybackDiagnosticStep> take() { return std::move(steps_); }

private:
    std::vector<AutomatedPlaybackDiagnosticStep> steps_;
};

// Pausing, stepping, tracking, scrubbing and navigating in every pace the
// player knows, then from both ends of the media.
void appendBasics(StepList& list)
{
    // The number ranges in the group comments hold only because the list is empty on entry. This
    // part adds 175 steps; the reset to 50 is step 168, between the last two ranges. Adding or
    // removing an action here means correcting every later range.
    list.append({
        // 1–14: play and pause, slow and quick.
        reset(40),
        wait(500),
        play(1),
        wait(1000),
        pause(),
        wait(500),
        play(1),
        wait(100),
        pause(),
        wait(30),
        play(1),
        wait(30),
        pause(),
        wait(300),
        // 15–28: steps, frame playback, slow tracking.
        stepRepeated(forward, 5, 120),
        stepRepeated(backward, 5, 120),
        stepRepeated(forward, 4, 20),
        stepRepeated(backward, 4, 20),
        alternatingSteps(6, 35),
        wait(300),
        framePlayback(forward, 500),
        wait(200),
        framePlayback(backward, 500),
        wait(300),
        track(0.25),
        wait(500),
        track(0.5),
        wait(500),
        // 29–70: tracking up and down the ladder, then speeds.
        play(1),
        wait(500),
        track(2),
        wait(500),
        track(4),
        wait(500),
        track(8),
        wait(500),
        track(4),
        wait(500),
        track(2),
        wait(500),
        play(1),
        pause(),
        wait(300),
        play(1),
        wait(200),
        track(2),
        wait(80),
        track(4),
        wait(40),
        track(8),
        wait(20),
        track(4),
        wait(80),
        track(0.5),
        wait(30),
        track(2),
        wait(120),
        play(1),
        wait(120),
        pause(),
        wait(300),
        play(0.75),
        wait(400),
        play(1.5),
        wait(250),
        play(3),
        wait(150),
        play(1),
        pause(),
        wait(300),
        // 71–98: tracking into steps, scrubs.
        track(0.25),
        wait(500),
        pause(),
        wait(200),
        step(forward),
        step(backward),
        track(8),
        wait(500),
        pause(),
        wait(200),
        step(backward),
        step(forward),
        wait(300),
        scrub(3, 500, 20),
        wait(300),
        scrub(-3, 500, 20),
        wait(300),
        play(1),
        wait(300),
        scrub(8, 300, 20),
        wait(100),
        scrubPath({ -12, 5, -3 }, 60, 6),
        wait(30),
        track(-4),
        wait(100),
        pause(),
        step(backward),
        wait(40),
        // 99–133: keyboard navigation, reverse and very fast tracking.
        step(forward),
        wait(300),
        navigate(forward, 8, 500, 30),
        wait(200),
        navigate(backward, 8, 500, 30),
        wait(100),
        navigate(forward, 3, 80, 5),
        navigate(backward, 3, 80, 5),
        wait(300),
        track(-0.25),
        wait(500),
        track(-1),
        wait(500),
        track(-4),
        wait(500),
        track(-8),
        wait(500),
        track(8),
        wait(300),
        track(15),
        wait(300),
        track(30),
        wait(200),
        track(60),
        wait(150),
        track(30),
        wait(80),
        track(8),
        wait(200),
        track(-30),
        wait(300),
        track(30),
        wait(300),
        pause(),
        wait(300),
        // 134–147: the start of the media.
        reset(0),
        wait(300),
        stepRepeated(backward, 3, 80),
        navigate(backward, 5, 250, 15),
        track(-8),
        wait(300),
        pause(),
        step(forward),
        track(4),
        wait(300),
        pause(),
        seek(0.2),
        stepRepeated(backward, 8, 25),
        stepRepeated(forward, 4, 25),
        // 148–167: the end of the media.
        wait(300),
        reset(99.8),
        wait(300),
        stepRepeated(forward, 8, 40),
        play(1),
        wait(600),
        pause(),
        seek(100),
        stepRepeated(forward, 3, 80),
        track(8),
        wait(300),
        pause(),
        step(backward),
        track(-4),
        wait(300),
        pause(),
        play(1),
        wait(300),
        pause(),
        wait(300),
        reset(50),
        // 169–175: quick steps in the middle.
        stepRepeated(forward, 10, 25),
        stepRepeated(backward, 10, 25),
        alternatingSteps(8, 10),
        wait(500),
        play(1),
        wait(150),
        pause(),
    });
}

// The order of the parts fixes the numbers: the basics take steps 1 to 175, the reset to 40 is
// 176, the held rates run to 192, the transitions to 342, the repeated rounds to 360, and the
// closing slow track ends at 365.
std::vector<AutomatedPlaybackDiagnosticStep> build()
{
    StepList list;
    appendBasics(list);
    list.append(reset(40));
    // Eight rates with a wait each give 16 steps, 177 to 192. There is no pause between them, so
    // each rate is switched to straight from the one before.
    for (const double rate : { 8.0, 4.0, 8.0, 2.0, 8.0, 0.25, 4.0, 0.25 })
        list.append({ track(rate), wait(500) });
    // Each pair is a starting rate and the rate switched to, covering both slowing down and
    // speeding up.
    for (const auto& [from, to] : { std::pair { 8.0, 4.0 }, std::pair { 8.0, 0.25 }, std::pair { 0.25, 8.0 }, std::pair { 2.0, 8.0 },
             std::pair { 4.0, 8.0 } }) {
        // Five pairs with five holds make 25 transitions of six steps, 150 in all. The holds of
        // one pair add up to 270 ms, so its waits come to 5 × 700 + 270 = 3770 ms. No reset comes
        // between transitions, so each starts where the last one stopped.
        for (const std::int64_t hold : { 0, 10, 30, 80, 150 })
            list.appendRateTransition(from, to, hold);
    }
    // Every round begins with its own reset to 40, so all three start from the same place instead
    // of drifting further through the media.
    for (int round = 0; round < 3; ++round)
        list.append({ reset(40), track(8), wait(300), track(15), wait(3000), pause() });
    // No reset here: the slow track goes on from where the third round paused. The pause at its
    // head follows the one that ended that round, so two pauses stand in a row.
    list.append({ pause(), wait(200), track(0.25), wait(3000), pause() });
    return list.take();
}

} // namespace

const std::vector<AutomatedPlaybackDiagnosticStep>& steps()
{
    // A function's static is made once, and every thread that arrives
    // meanwhile waits for it.
    static const std::vector<AutomatedPlaybackDiagnosticStep> list = build();
    // Every caller shares this one list, so a reference to it or to one of its steps stays valid
    // until the program's statics are destroyed.
    return list;
}

} // namespace orvan::AutomatedPlaybackDiagnosticScenario
