#pragma once

namespace orvan::PlaybackTraceFinalizationPolicy {

// A session closed for good (at termination) must be complete on disk before
// its caller goes on; one that is shown to the user is finished in the
// background, and shown once it is closed.
constexpr bool blocksCaller(bool reveal)
{
    return !reveal;
}

} // namespace orvan::PlaybackTraceFinalizationPolicy
