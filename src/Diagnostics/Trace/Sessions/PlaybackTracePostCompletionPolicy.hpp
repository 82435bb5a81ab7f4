#pragma once

#include <cstdint>

// How long after a completed frame step the trace keeps watching what the
// renderer does next, so late publications that would replace the accepted
// frame show up next to the step.
namespace orvan::PlaybackTracePostCompletionPolicy {

inline constexpr double duration = 0.5; // seconds after the completion record
inline constexpr std::int64_t maximumPublications = 16;

// Whether a publication `elapsed` seconds after completion still counts, the
// window having counted `publicationCount` already. A NaN time is outside.
constexpr bool includes(double elapsed, std::int64_t publicationCount)
{
    return elapsed <= duration && publicationCount < maximumPublications;
}

} // namespace orvan::PlaybackTracePostCompletionPolicy
