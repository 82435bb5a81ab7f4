/*
 * Measures how far the shown playhead moves when a pause settles. observePausePlayhead remembers
 * the last visible position and, under one media session and generation, collects what was shown
 * when settlement began and when it ended. observeSettledPauseDisplay then waits for a stable
 * paused presentation of the settled anchor, and emits one derived record with the differences.
 * Both work on the shared state's pauseDisplay, which a cancellation or the emitted record clears.
 */
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTracePauseDisplayObserver.hpp"

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// Records are told apart by name many times each; a name of another
// length fails the comparison with a view at once.
using namespace std::string_view_literals;

namespace {

using PlaybackTracePayloadReading::text;

// A record without the flag counts as hidden.
bool visible(const PlaybackTraceRecord& record)
{
    return PlaybackTracePayloadReading::flag(record, "visible") == true;
}

std::optional<double> position(const std::optional<PlaybackTraceRecord>& record)
{
    return record ? record->position : std::nullopt;
}

std::optional<double> minus(std::optional<double> minuend, std::optional<double> subtrahend)
{
    if (!minuend || !subtrahend)
        return std::nullopt;
    return *minuend - *subtrahend;
}

} // namespace

void PlaybackTracePauseDisplayObserver::observeSettledPauseDisplay(const PlaybackTraceRecord& record)
{
    if (record.name != "playhead.presented"sv || text(record, "source") != "stablePaused")
        return;
    const auto& pause = state_.pauseDisplay;
    // Until a settlement is stored there is nothing to compare with, so earlier paused
    // presentations pass without using up the pause.
    if (!pause || !pause->settled || text(record, "mediaSessionID") != pause->mediaSessionID)
        return;
    // The presentation must show the anchor that the settlement produced;
    // one of an earlier anchor would measure the wrong pause.
    const auto* settledAnchor = PlaybackTracePayloadReading::value(*pause->settled, "anchorGeneration");
    const auto* shownAnchor = PlaybackTracePayloadReading::value(record, "anchorGeneration");
    // A null anchor is refused even if both sides are null, since equal nulls would identify no
    // anchor.
    if (!settledAnchor || settledAnchor->isNull() || !shownAnchor || !(*shownAnchor == *settledAnchor))
        return;

    // The settlement's own payload entries join the measurements, so the derived record can be
    // read without looking up its source.
    auto payload = correctionPayload(*pause, record);
    for (const auto& [key, value] : pause->settled->payload)
        payload.emplace(key, value);
    sink_.appendDerivedLocked(PlaybackTraceCategory::playhead, "playhead.pauseCorrection",
        { .generationID = pause->generation,
            .position = pause->settled->position,
            .publicationSerial = pause->settled->publicationSerial,
            .payload = std::move(payload) });
    // Cleared last, because `pause` refers into this state; clearing it also keeps later
    // presentations of the same anchor from producing a second correction.
    state_.pauseDisplay.reset();
}

// Needs `pause.settled` to be set: it is read here without a check, and the caller has already
// tested it.
PlaybackTracePayload PlaybackTracePauseDisplayObserver::correctionPayload(
    const PlaybackTraceSemanticState::PauseDisplay& pause, const PlaybackTraceRecord& presentation) const
{
    const std::optional<double> displayed = visible(presentation) ? presentation.position : std::nullopt;
    // With 12.50 shown before the pause, 12.48 before settlement and 12.46 now, the pause delta is
    // -0.04 ("backward", magnitude 0.04) and the adjustment is -0.02.
    const auto pauseDelta = minus(displayed, position(pause.beforePause));
    const auto adjustment = minus(displayed, position(pause.beforeSettlement));

    PlaybackTraceValue source = PlaybackTraceValue::null();
    PlaybackTraceValue sampleAge = PlaybackTraceValue::null();
    if (pause.beforeSettlement) {
        if (const auto* value = PlaybackTracePayloadReading::value(*pause.beforeSettlement, "source"))
            source = *value;
        // Seconds between the last visible presentation and the settlement; a large age means the
        // display had not been updated for a while.
        sampleAge = pause.settled->monotonicTime - pause.beforeSettlement->monotonicTime;
    }

    PlaybackTraceValue direction = PlaybackTraceValue::null();
    PlaybackTraceValue magnitude = PlaybackTraceValue::null();
    if (pauseDelta) {
        direction = *pauseDelta < 0 ? "backward" : (*pauseDelta > 0 ? "forward" : "none");
        magnitude = std::fabs(*pauseDelta);
    }

    std::string status = "measured";
    // A missing starting position outranks a hidden display when both apply. A stored starting
    // record has a finite position, so "measured" comes with a delta.
    if (!pause.beforePause)
        status = "missingBeforePause";
    else if (!displayed)
        status = "settledDisplayHidden";

    return {
        { "mediaSessionID", pause.mediaSessionID },
        { "displayedBeforePause", traceValueOrNull(position(pause.beforePause)) },
        { "displayedBeforeSettlement", traceValueOrNull(position(pause.beforeSettlement)) },
        { "displayedAfterSettlement", traceValueOrNull(displayed) },
        { "displayedSource", source },
        { "displayedSampleAge", sampleAge },
        { "settledPosition", traceValueOrNull(pause.settled->position) },
        { "deltaFromPause", traceValueOrNull(pauseDelta) },
        { "signedDelta", traceValueOrNull(pauseDelta) },
        { "magnitude", magnitude },
        { "direction", direction },
        { "settlementAdjustment", traceValueOrNull(adjustment) },
        { "measurementStatus", status },
    };
}

void PlaybackTracePauseDisplayObserver::observePausePlayhead(const PlaybackTraceRecord& record)
{
    // Done before the session and generation checks below, so a presentation lacking either still
    // counts as the latest display. Hidden or non-finite ones leave the previous one in place.
    if (record.name == "playhead.presented"sv && visible(record) && record.position
        && std::isfinite(*record.position))
        state_.lastDisplayedPlayhead = record;

    const auto mediaSessionID = text(record, "mediaSessionID");
    if (!mediaSessionID || !record.generationID)
        return;
    std::optional<PlaybackTraceRecord> displayed;
    // A position left from another media session is not comparable, so it is treated as no display
    // at all.
    if (state_.lastDisplayedPlayhead && text(*state_.lastDisplayedPlayhead, "mediaSessionID") == mediaSessionID)
        displayed = state_.lastDisplayedPlayhead;

    if (record.name == "playhead.pauseSettlementBegan"sv) {
        // A new pause replaces one still unfinished, whose later records then fail the generation
        // check below if their generation differs.
        state_.pauseDisplay = PlaybackTraceSemanticState::PauseDisplay {
            .mediaSessionID = *mediaSessionID,
            .generation = *record.generationID,
            .beforePause = std::move(displayed),
            .beforeSettlement = std::nullopt,
            .settled = std::nullopt,
        };
        return;
    }
    auto& pause = state_.pauseDisplay;
    if (!pause || pause->mediaSessionID != *mediaSessionID || pause->generation != *record.generationID)
        return;
    if (record.name == "playhead.pauseSettlementCancelled"sv) {
        pause.reset();
    } else if (record.name == "playhead.pauseSettled"sv) {
        // Sampled now rather than at the correction, because the presentation that completes the
        // measurement also replaces lastDisplayedPlayhead.
        pause->beforeSettlement = std::move(displayed);
        pause->settled = record;
    }
}

} // namespace orvan
