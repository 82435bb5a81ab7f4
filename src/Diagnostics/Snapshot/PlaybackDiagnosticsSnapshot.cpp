/*
 * Turns a snapshot of playback internals into the overlay's text and decides whether a pause has
 * come to rest. displayText builds its lines from the helpers above it, which format the nested
 * parts, while single values go to DiagnosticsText. An absent value therefore shows as a dash, but
 * an absent operation or transition as the word none. Both methods only read the snapshot and keep
 * nothing between calls.
 */
#include "Diagnostics/Snapshot/PlaybackDiagnosticsSnapshot.hpp"

#include "Diagnostics/Snapshot/DiagnosticsText.hpp"

#include <string>
#include <vector>

namespace orvan {

namespace {

namespace Text = DiagnosticsText;

// The separator goes in front of each item but the first, so a and b with ", " give "a, b" and a
// single item stands alone.
std::string joined(const std::vector<std::string>& items, const std::string& separator,
    const std::string& whenEmpty)
{
    if (items.empty()) {
        return whenEmpty;
    }
    std::string result = items.front();
    for (std::size_t index = 1; index < items.size(); ++index) {
        result += separator + items[index];
    }
    return result;
}

std::string userFacingText(UserFacingPlaybackState state) { return std::string(name(state)); }

// Tests one kind of operation after another; a seek reads like "seek accurate to 12.345". Whatever
// matches none of the tests is written as scrub, so a new kind of operation needs its own branch
// before the last return.
std::string operationText(const PlaybackTransitionOperation& operation)
{
    if (const auto* seek = operation.as<PlaybackTransitionOperation::Seek>()) {
        return std::string("seek ") + (seek->accurate ? "accurate" : "fast") + " to " + Text::seconds(seek->position);
    }
    if (const auto* step = operation.as<PlaybackTransitionOperation::NeighbouringFrame>()) {
        return std::string("frame-step ")
            + (step->direction == KeyboardNavigationDirection::backward ? "backward" : "forward");
    }
    if (operation.as<PlaybackTransitionOperation::TransitionToStablePaused>()) {
        return "pause";
    }
    if (operation.as<PlaybackTransitionOperation::TransportHandoff>()) {
        return "transport-handoff";
    }
    return "scrub";
}

// The identity tells two operations of the same kind apart, as in "pause #7".
std::string operationDescription(const std::optional<PlaybackTransition>& transition)
{
    if (!transition) {
        return "none";
    }
    return operationText(transition->operation) + " #" + std::to_string(transition->identity);
}

std::string transitionDescription(const std::optional<PlaybackTransitionDiagnostics>& transition)
{
    if (!transition) {
        return "none";
    }
    const PlaybackTransitionDiagnostics& t = *transition;
    std::string result = "#" + std::to_string(t.identity) + " " + t.source + " → " + t.destination + " | " + t.phase
        + " | owner " + t.owner + " | waiting " + joined(t.waitingFor, ", ", "nothing") + " | producers "
        + joined(t.producers, ", ", "none") + " (capable: " + Text::yesNo(t.producersRemainCapable) + ") | age "
        + Text::tenths(t.phaseAge) + "s";
    if (t.supersededBy) {
        result += " | superseded by " + *t.supersededBy;
    }
    return result;
}

// The count only adds to the number: 120 and 3000 give "120 / 3000", 120 alone gives "120", and a
// count without a number still shows as absent.
std::string frameText(const std::optional<std::int64_t>& number, const std::optional<std::int64_t>& count)
{
    if (!number) {
        return std::string(Text::absent);
    }
    std::string result = std::to_string(*number);
    if (count) {
        result += " / " + std::to_string(*count);
    }
    return result;
}

} // namespace

std::string PlaybackDiagnosticsSnapshot::displayText() const
{
    const std::vector<std::string> lines {
        "UI: " + userFacingText(userFacingState) + (isScrubbing ? " (scrubbing)" : ""),
        "Internal: " + internalState.description(),
        "Position: presented " + Text::seconds(presentedPosition) + " | authoritative "
            + Text::seconds(authoritativePosition) + " | engine " + Text::seconds(engineReportedPosition),
        "Ownership: position " + Text::text(positionOwner) + " | frame " + Text::text(framePresentationOwner),
        "Render: latest " + Text::decimal(latestRenderSerial) + " | displayed " + Text::decimal(displayedRenderSerial)
            + " | held " + Text::decimal(heldRenderSerial),
        "Operation: " + operationDescription(activeOperation),
        "Transition: " + transitionDescription(transition),
        "Engine: pause " + Text::yesNo(enginePaused) + " | requested " + Text::speed(requestedSpeed) + " | observed "
            + Text::speed(observedSpeed) + " | hwdec " + Text::text(hardwareDecoding),
        "Media: duration " + Text::seconds(duration) + " | frame " + frameText(estimatedFrameNumber, estimatedFrameCount)
            + " | FPS " + Text::general(framesPerSecond) + " | dropped " + Text::decimal(droppedFrameCount),
    };
    return joined(lines, "\n", "");
}

bool PlaybackDiagnosticsSnapshot::isSettledDiagnosticPause() const
{
    // An absent owner equals no string, so a snapshot without owners is not settled. The names are
    // matched letter for letter and have to stay in step with those the snapshot is filled with.
    return userFacingState == UserFacingPlaybackState::paused && !isScrubbing
        && std::holds_alternative<DiagnosticsInternalPlaybackState::PausedAnchor>(internalState.value)
        && positionOwner == "stablePaused"
        && (framePresentationOwner == "mpvLatest" || framePresentationOwner == "settledPause") && !activeOperation
        && !transition;
}

} // namespace orvan
