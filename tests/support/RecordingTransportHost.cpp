/*
 * Turns calls from a transport session into lines of text, a verb followed by its arguments, and
 * gives them to record(), which stores the line and then runs the test's hook. The text()
 * overloads build on one another, so a handoff's line holds its token, both modes and the anchor
 * position. A change of wording or spacing here changes what a test finds in calls.
 */
#include "RecordingTransportHost.hpp"

#include <sstream>

namespace orvan::test {

namespace {

std::string number(double value)
{
    // Default stream formatting keeps six significant digits and drops trailing zeros: 1.0 gives
    // "1", and 1234.5678 gives "1234.57". Values that differ only beyond that give the same line.
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

std::string RecordingTransportHost::text(const PlaybackTransportMode& mode)
{
    switch (mode.family()) {
    case PlaybackTransportFamily::primaryClock:
        // The rate is dereferenced for the two clock families only; a paused mode is written
        // without one.
        return "primaryClock(" + number(*mode.rate()) + ")";
    case PlaybackTransportFamily::logicalClock:
        return "logicalClock(" + number(*mode.rate()) + ")";
    case PlaybackTransportFamily::paused:
        break;
    }
    return "paused";
}

std::string RecordingTransportHost::text(const TransportOperationToken& token)
{
    return "#" + std::to_string(token.generation().rawValue());
}

std::string RecordingTransportHost::text(const PlaybackHandoff& handoff)
{
    // A handoff with generation 3, from paused to the primary clock at rate 1, anchored at 12.5,
    // reads "#3 paused→primaryClock(1) @12.5".
    return text(handoff.token()) + " " + text(handoff.source()) + "→" + text(handoff.destination()) + " @"
        + number(handoff.anchor().position);
}

void RecordingTransportHost::transportSynchronize(const PlaybackTransportMode& mode)
{
    record("synchronize " + text(mode));
}

void RecordingTransportHost::transportUpdateEngineRate(double rate) { record("engineRate " + number(rate)); }

void RecordingTransportHost::transportUpdateAppRate(double rate) { record("appRate " + number(rate)); }

void RecordingTransportHost::transportUpdatePendingDestination(const PlaybackHandoff& handoff)
{
    record("updatePending " + text(handoff));
}

void RecordingTransportHost::transportBeginPausedDestination(const PlaybackHandoff& handoff)
{
    record("beginPaused " + text(handoff));
}

void RecordingTransportHost::transportBeginEngineDestination(const PlaybackHandoff& handoff)
{
    record("beginEngine " + text(handoff));
}

void RecordingTransportHost::transportBeginAppDestination(const PlaybackHandoff& handoff, bool allowsAudio)
{
    record("beginApp " + text(handoff) + (allowsAudio ? " audio" : " silent"));
}

void RecordingTransportHost::transportCancelEffects(const TransportOperationToken& token)
{
    record("cancel " + text(token));
}

void RecordingTransportHost::transportReconcileRecoveredMode(const PlaybackTransportMode& mode,
    const PlaybackTransportAnchor& anchor)
{
    record("reconcile " + text(mode) + " @" + number(anchor.position));
}

void RecordingTransportHost::record(std::string line)
{
    // Stored as a copy, because the hook may cause further calls that grow the vector, and a
    // reference into it would then dangle.
    calls.push_back(line);
    if (during) {
        during(line);
    }
}

} // namespace orvan::test
