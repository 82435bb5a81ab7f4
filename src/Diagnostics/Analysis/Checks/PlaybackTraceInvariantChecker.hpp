#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantReport.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <span>

// Judges a recorded trace after the fact: single-frame steps complete on the
// frame the stopped engine produced, a pause lets no newer frames reach the
// screen, draws show only published frames, operations that depend on the
// paused position wait for the paused anchor, and requested positions shown
// on the timeline are resolved. Also runs the movement, capture and
// decoder-recovery checks. Pure: safe on any thread, never fails.
namespace orvan::PlaybackTraceInvariantChecker {

// The records of one trace session, in any order. Issues: those of the
// movement, capture and decoder-recovery checks, then those of the walk in
// record order, then the unresolved requested positions. Metrics: in record
// order, then the pause window left open, then the completion draws.
PlaybackTraceInvariantReport check(std::span<const PlaybackTraceRecord> records);

} // namespace orvan::PlaybackTraceInvariantChecker
