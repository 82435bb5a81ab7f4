/*
 * Turns an action into the one-line text that labels it, and converts directions to and from their
 * words. description visits the variant with Describer, which has one overload per kind of action
 * and builds its text from the small helpers above it. The same direction words serve the
 * descriptions and the parser, so changing one changes both.
 */
#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticAction.hpp"

#include "Shared/DecimalText.hpp"

#include <cmath>

namespace orvan {
namespace {

using Action = AutomatedPlaybackDiagnosticAction;

std::string number(double value) { return DecimalText::compact(value); }

// "+" before a value of zero or more (a negative zero included), the value's
// own sign otherwise.
std::string signedNumber(double value) { return value >= 0 ? "+" + number(value) : number(value); }

std::string integer(std::int64_t value) { return std::to_string(value); }

// Copies the view into a std::string, because the texts are joined with + and std::string has had
// no such operator for a string_view before C++26.
std::string direction(Action::Direction direction) { return std::string(rawValue(direction)); }

// std::visit needs an overload for every alternative, so a new kind of action does not compile
// until it has its text here.
struct Describer {
    std::string operator()(const Action::Reset& action) const { return "reset paused at " + number(action.toPercent) + "%"; }
    std::string operator()(const Action::Wait& action) const { return "wait " + integer(action.milliseconds) + " ms"; }
    std::string operator()(const Action::Play& action) const { return "regular playback at " + number(action.speed) + "×"; }
    std::string operator()(const Action::Step& action) const { return "step " + direction(action.direction); }
    std::string operator()(const Action::StepRepeated& action) const
    {
        // Five forward steps 120 ms apart read "step forward ×5 every 120 ms".
        return "step " + direction(action.direction) + " ×" + integer(action.count) + " every " + integer(action.intervalMilliseconds) + " ms";
    }
    std::string operator()(const Action::AlternatingSteps& action) const
    {
        return "alternate forward/backward steps ×" + integer(action.count) + " every " + integer(action.intervalMilliseconds) + " ms";
    }
    std::string operator()(const Action::FramePlayback& action) const
    {
        return "continuous frame playback " + direction(action.direction) + " for " + integer(action.milliseconds) + " ms";
    }
    std::string operator()(const Action::Track& action) const
    {
        // The sign becomes the word and the number loses it: a rate of -4 is backward at 4. A rate
        // of 0 counts as forward.
        return std::string("track ") + (action.rate < 0 ? "backward" : "forward") + " at " + number(std::abs(action.rate)) + "×";
    }
    std::string operator()(const Action::Seek& action) const { return "seek to " + number(action.toPercent) + "%"; }
    std::string operator()(const Action::Scrub& action) const
    {
        // The sign stays in the text, since a scrub has no direction word to carry it.
        return "scrub " + signedNumber(action.relativePercent) + "% over " + integer(action.milliseconds) + " ms in "
            + integer(action.updates) + " updates";
    }
    std::string operator()(const Action::ScrubPath& action) const
    {
        std::string targets;
        // The separator closes the previous percent, and the text after the loop closes the last
        // one: -12, 5 and -3 give "-12%, +5%, -3%".
        for (std::size_t i = 0; i < action.relativePercents.size(); ++i)
            targets += (i == 0 ? "" : "%, ") + signedNumber(action.relativePercents[i]);
        return "scrub path " + targets + "% over " + integer(action.millisecondsPerSegment) + " ms per segment in "
            + integer(action.updatesPerSegment) + " updates each";
    }
    std::string operator()(const Action::Navigate& action) const
    {
        // Direction comes from its own field, so a negative percent would not show in the text.
        return "navigate " + direction(action.direction) + " " + number(std::abs(action.relativePercent)) + "% over "
            + integer(action.milliseconds) + " ms in " + integer(action.updates) + " updates";
    }
    std::string operator()(const Action::Pause&) const { return "pause"; }
};

} // namespace

std::string_view rawValue(AutomatedPlaybackDiagnosticDirection direction)
{
    return direction == AutomatedPlaybackDiagnosticDirection::backward ? "backward" : "forward";
}

// The inverse of rawValue. The match is exact and case-sensitive, and any other text gives nullopt
// instead of a default direction.
std::optional<AutomatedPlaybackDiagnosticDirection> automatedPlaybackDiagnosticDirection(std::string_view rawValue)
{
    if (rawValue == "backward")
        return AutomatedPlaybackDiagnosticDirection::backward;
    if (rawValue == "forward")
        return AutomatedPlaybackDiagnosticDirection::forward;
    return std::nullopt;
}

std::string AutomatedPlaybackDiagnosticAction::description() const
{
    return std::visit(Describer {}, value);
}

} // namespace orvan
