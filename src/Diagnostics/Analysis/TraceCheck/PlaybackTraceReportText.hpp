#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantReport.hpp"
#include "Diagnostics/Analysis/Ownership/PlaybackTraceOwnershipSummary.hpp"

#include <string>

namespace orvan::PlaybackTraceReportText {

// One payload value as a reader would type it: texts quoted and escaped,
// numbers in their shortest exact form, true, false and null bare.
std::string value(const PlaybackTraceValue& value);

// key=value pairs in key order, separated by blanks.
std::string values(const PlaybackTracePayload& values);

// Everything the trace supplied (names, messages, keys and texts) is printed
// with its control characters escaped.
//
// The report as text: a count line for the issues, one line per issue with
// the sequence it was found at, its identifier and message; then the
// metrics, one per line; then the ownership summary.
std::string render(const PlaybackTraceInvariantReport& report, const PlaybackTraceOwnershipSummary& summary);

} // namespace orvan::PlaybackTraceReportText
