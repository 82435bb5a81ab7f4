#pragma once

namespace orvan {

// How a wait for a stable anchor ended.
enum class StablePlaybackAnchorWaitResult {
    established,
    cancelled,
    timedOut,
};

} // namespace orvan
