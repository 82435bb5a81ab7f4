#pragma once

namespace orvan {

// The playback machinery that the producers of a transition phase rely on.
struct PlaybackTransitionResources {
    bool hasEngine = false; // an engine instance exists
    bool hasRefresh = false; // the refresh timer runs
    bool hasVideo = false; // the loaded media is video
    bool hasRenderer = false; // a render context exists

    // Positions can still be observed, and for video, frames still presented.
    constexpr bool canObserveAndPresent() const { return hasEngine && hasRefresh && !(hasVideo && !hasRenderer); }

    constexpr bool operator==(const PlaybackTransitionResources&) const = default;
};

} // namespace orvan
