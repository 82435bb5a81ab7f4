/*
 * Builds the lists of doubles for a cached preview from its request and reads the engine's answers
 * out of them. make puts NaN where a position may be written, so drawnPosition and queuedPrefetch
 * can tell an untouched element from a real position, including 0. Both need lists that came from
 * make: a default list holds zeros, which are finite and would read as answers.
 */
#include "Rendering/ScrubCache/CachedScrubPreviewLists.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>
#include <limits>

namespace orvan {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

double orderingMode(const CachedScrubPreviewRequest& request)
{
    // A step wins over partial coverage: a forward step that also allows it is sent as -2, not 1.
    if (request.step)
        return request.step->direction == KeyboardNavigationDirection::forward ? -2.0 : -1.0;
    return request.allowsPartialCoverage ? 1.0 : 0.0;
}

} // namespace

CachedScrubPreviewLists CachedScrubPreviewLists::make(const CachedScrubPreviewRequest& request)
{
    CachedScrubPreviewLists lists;
    lists.preview = { request.target, maximumInterval(request.frameInterval), notANumber };
    lists.prefetch = { request.prefetchLead, request.frameInterval, notANumber };
    lists.ordered = { request.orderedFrom.value_or(0.0), orderingMode(request), 0.0 };
    return lists;
}

double CachedScrubPreviewLists::maximumInterval(double frameInterval)
{
    return frameInterval * AppPolicy::Playback::ScrubCache::maximumFrameIntervalMultiplier();
}

CachedScrubPreviewLists::List CachedScrubPreviewLists::readiness(double target, double orderedFrom, double frameInterval)
{
    return { target, orderedFrom, maximumInterval(frameInterval) };
}

std::optional<double> CachedScrubPreviewLists::drawnPosition() const
{
    return finite(preview[2]);
}

std::optional<double> CachedScrubPreviewLists::queuedPrefetch() const
{
    return finite(prefetch[2]);
}

} // namespace orvan
