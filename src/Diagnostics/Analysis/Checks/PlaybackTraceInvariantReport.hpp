/*
 * Carries the outcome of a check as two separate lists; reports are equal only if both lists match
 * in order.
 */
#pragma once

#include "Diagnostics/Analysis/Checks/PlaybackTraceInvariantIssue.hpp"
#include "Diagnostics/Analysis/PlaybackTraceMetric.hpp"

#include <vector>

namespace orvan {

struct PlaybackTraceInvariantReport {
    std::vector<PlaybackTraceInvariantIssue> issues;
    std::vector<PlaybackTraceMetric> metrics;

    bool operator==(const PlaybackTraceInvariantReport&) const = default;
};

} // namespace orvan
