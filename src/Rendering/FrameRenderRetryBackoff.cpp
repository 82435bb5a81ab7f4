/*
 * Doubles the wait once per blocked attempt already counted: 1, 2, 4, 8, then 16 ms from the fifth
 * call on.
 */
#include "Rendering/FrameRenderRetryBackoff.hpp"

namespace orvan {

double FrameRenderRetryBackoff::nextDelay()
{
    double delay = firstDelay;
    for (std::uint64_t attempt = 0; attempt < blockedAttempts_ && delay < longestDelay; ++attempt)
        delay *= 2;
    blockedAttempts_ += 1;
    return delay < longestDelay ? delay : longestDelay;
}

} // namespace orvan
