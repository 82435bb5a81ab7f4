/*
 * Reads the monotonic clock as seconds in a double, through one shared instance that is created on
 * first use.
 */
#include "Platform/Threads/Clock.hpp"

#include <ctime>

namespace orvan {

double SystemClock::now() const
{
    timespec value {};
    clock_gettime(CLOCK_MONOTONIC, &value);
    return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_nsec) * 1e-9;
}

const SystemClock& SystemClock::shared()
{
    static const SystemClock clock;
    return clock;
}

} // namespace orvan
