#pragma once

#include <optional>

// The time budgets of the offline checks, from the policy. A budget that is
// not a number or is negative cannot be judged against; the checks then
// report nothing for it rather than flag every episode.
namespace orvan::PlaybackTraceAnalysisBudgets {

// How long the main surface may keep one frame while the decoder progresses.
std::optional<double> videoProgressTimeout();
// How long lost engine evidence may wait for a reload request.
std::optional<double> decoderRecoveryRequestBudget();
// How long a reload may take to retire the lost queue or reach an outcome.
std::optional<double> decoderRecoveryProgressBudget();

// Comparisons of an elapsed time with a budget; each is false when the
// budget or the time is unusable.
bool exceeds(double elapsed, const std::optional<double>& budget); // elapsed > budget
bool reaches(double elapsed, const std::optional<double>& budget); // elapsed >= budget
bool isWithin(double elapsed, const std::optional<double>& budget); // elapsed <= budget

} // namespace orvan::PlaybackTraceAnalysisBudgets
