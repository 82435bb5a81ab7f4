/*
 * Reads each limit from the policy and compares elapsed times with it. A limit passes through
 * usable first, so the comparisons receive either an empty optional, which makes them false, or a
 * number of zero or more.
 */
#include "Diagnostics/Analysis/PlaybackTraceAnalysisBudgets.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>

namespace orvan::PlaybackTraceAnalysisBudgets {
namespace {

std::optional<double> usable(double seconds)
{
    // NaN needs its own test because NaN < 0 is false. Infinity passes: no finite time exceeds it,
    // and every finite time is within it.
    if (std::isnan(seconds) || seconds < 0)
        return std::nullopt;
    return seconds;
}

} // namespace

std::optional<double> videoProgressTimeout()
{
    return usable(AppPolicy::Playback::Diagnostics::videoProgressTimeout());
}

std::optional<double> decoderRecoveryRequestBudget()
{
    return usable(AppPolicy::Playback::Diagnostics::decoderRecoveryRequestBudget());
}

std::optional<double> decoderRecoveryProgressBudget()
{
    return usable(AppPolicy::Playback::Diagnostics::decoderRecoveryProgressBudget());
}

bool exceeds(double elapsed, const std::optional<double>& budget)
{
    return budget && std::isfinite(elapsed) && elapsed > *budget;
}

bool reaches(double elapsed, const std::optional<double>& budget)
{
    return budget && std::isfinite(elapsed) && elapsed >= *budget;
}

bool isWithin(double elapsed, const std::optional<double>& budget)
{
    return budget && std::isfinite(elapsed) && elapsed <= *budget;
}

} // namespace orvan::PlaybackTraceAnalysisBudgets
