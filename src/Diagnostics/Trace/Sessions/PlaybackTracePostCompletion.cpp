/*
 * Follows what the renderer does after a completed frame step, through one window held in the
 * semantic state. A publication must be observed first: it enters its serial in the window, and
 * draws and position samples count only for serials found there. The window ends by elapsed time,
 * by the publication limit, or when a caller ends it for its own reason. Totals for the session
 * are kept outside the window and carry on when a new one opens.
 */
#include "Diagnostics/Trace/Sessions/PlaybackTracePostCompletion.hpp"

#include "Diagnostics/Trace/Sessions/PlaybackTracePostCompletionPolicy.hpp"

#include <string>

namespace orvan {

void PlaybackTracePostCompletion::open(std::uint64_t operationID, std::uint64_t acceptedSerial, double beganAt)
{
    // The sets and the count are left at their defaults, so a replaced window passes nothing on to
    // the new one.
    state_.postCompletion = PlaybackTraceSemanticState::PostCompletionWindow {
        .operationID = operationID,
        .acceptedSerial = acceptedSerial,
        .beganAt = beganAt,
    };
}

void PlaybackTracePostCompletion::end(std::string_view reason)
{
    if (!state_.postCompletion)
        return;
    // The window is taken out and the state cleared before the record is appended; the record is
    // then built from the local copy.
    const auto window = std::move(*state_.postCompletion);
    state_.postCompletion.reset();
    sink_.appendDerivedLocked(PlaybackTraceCategory::frameNavigation, "frame.postCompletionWindowEnded",
        { .operationID = window.operationID,
            .publicationSerial = window.acceptedSerial,
            .payload = {
                { "reason", std::string(reason) },
                { "publicationCount", window.publicationCount },
            } });
}

void PlaybackTracePostCompletion::endIfElapsed(const PlaybackTraceRecord& record)
{
    const auto& window = state_.postCompletion;
    // The comparison is strict: at exactly 0.5 seconds the window stays open, matching the
    // policy's inclusive limit. The reference must not be read after end, which empties the
    // optional.
    if (window && record.monotonicTime - window->beganAt > PlaybackTracePostCompletionPolicy::duration)
        end("elapsedTime");
}

void PlaybackTracePostCompletion::observePublication(const PlaybackTraceRecord& record)
{
    auto& window = state_.postCompletion;
    if (!window || !record.publicationSerial)
        return;
    // The publication that shows the window is over is not counted itself. With the window begun
    // at 10.0, one at 10.5 still counts, while one at 10.6 ends it.
    if (!PlaybackTracePostCompletionPolicy::includes(record.monotonicTime - window->beganAt, window->publicationCount)) {
        end("boundedWindow");
        return;
    }
    const auto serial = *record.publicationSerial;
    // Serials up to the accepted one belong to the accepted frame or to earlier ones. With 40
    // accepted, 40 is passed over and 41 counts; the window stays open either way.
    if (serial <= window->acceptedSerial)
        return;
    window->publicationSerials.insert(serial);
    window->publicationCount += 1;
    state_.postCompletionPublications += 1;
    // No position is known at publication time, so it is written as null. A later position sample
    // with the same serial supplies it.
    sink_.appendDerivedLocked(PlaybackTraceCategory::frameNavigation, "frame.postCompletionPublication",
        { .operationID = window->operationID,
            .publicationSerial = serial,
            .payload = {
                { "acceptedCompletionSerial", window->acceptedSerial },
                { "sampledTimePos", PlaybackTraceValue::null() },
                { "positionSampleAvailable", false },
            } });
    // Checked after the record is written, so the sixteenth publication has its own record and the
    // end record reports a count of 16.
    if (window->publicationCount == PlaybackTracePostCompletionPolicy::maximumPublications)
        end("publicationLimit");
}

void PlaybackTracePostCompletion::observeDraw(const PlaybackTraceRecord& record)
{
    auto& window = state_.postCompletion;
    if (!window || !record.publicationSerial)
        return;
    // A late draw lets the window run on: only a later record or a later
    // publication ends it.
    if (record.monotonicTime - window->beganAt > PlaybackTracePostCompletionPolicy::duration)
        return;
    const auto serial = *record.publicationSerial;
    // Only the first draw of a serial published in this window counts. Redraws of the same frame,
    // and draws of the accepted frame, leave no record.
    if (!window->publicationSerials.contains(serial) || window->drawnPublicationSerials.contains(serial))
        return;
    window->drawnPublicationSerials.insert(serial);
    state_.postCompletionDraws += 1;
    const auto latest = record.payload.find("latestSerial");
    sink_.appendDerivedLocked(PlaybackTraceCategory::frameNavigation, "frame.postCompletionDraw",
        { .operationID = window->operationID,
            .publicationSerial = serial,
            .payload = {
                { "acceptedCompletionSerial", window->acceptedSerial },
                { "latestSerial", latest != record.payload.end() ? latest->second : PlaybackTraceValue::null() },
            } });
}

void PlaybackTracePostCompletion::observePositionSample(const PlaybackTraceRecord& record)
{
    // Time is not checked here, so a sample that arrives late is still recorded as long as the
    // window is open. Repeated samples of one serial each get a record.
    const auto& window = state_.postCompletion;
    if (!window || !record.publicationSerial || !window->publicationSerials.contains(*record.publicationSerial))
        return;
    sink_.appendDerivedLocked(PlaybackTraceCategory::frameNavigation, "frame.postCompletionPositionSampled",
        { .operationID = window->operationID,
            .position = record.position,
            .publicationSerial = record.publicationSerial,
            .payload = {
                { "acceptedCompletionSerial", window->acceptedSerial },
                { "sampledTimePos", traceValueOrNull(record.position) },
            } });
}

} // namespace orvan
