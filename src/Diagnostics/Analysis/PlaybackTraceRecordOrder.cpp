/*
 * Collects pointers to the caller's records and stable-sorts them by sequence: sequences 3, 1, 1
 * come out as both 1s in input order, then 3.
 */
#include "Diagnostics/Analysis/PlaybackTraceRecordOrder.hpp"

#include <algorithm>

namespace orvan::PlaybackTraceRecordOrder {

Ordered bySequence(std::span<const PlaybackTraceRecord> records)
{
    Ordered ordered;
    ordered.reserve(records.size());
    for (const auto& record : records)
        ordered.push_back(&record);
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const PlaybackTraceRecord* lhs, const PlaybackTraceRecord* rhs) { return lhs->sequence < rhs->sequence; });
    return ordered;
}

} // namespace orvan::PlaybackTraceRecordOrder
