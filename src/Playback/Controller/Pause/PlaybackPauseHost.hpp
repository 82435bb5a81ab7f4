#pragma once

#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"

#include <optional>

namespace orvan {

// What the pause executor asks of the playback it pauses and plays: the
// steps of other owners it takes part in, and what the window hears. Main
// thread only.
class PlaybackPauseHost {
public:
    virtual ~PlaybackPauseHost() = default;

    // The playhead's sample of the engine's clock.
    virtual void observeEnginePresentation(std::optional<double> position, double rate, double at,
        std::optional<bool> engineIsPaused)
        = 0;
    // Who owns the playback, for the trace of a resume from the positions.
    virtual PlaybackTraceOwnershipContext traceOwnershipContext(double position, double stablePosition) = 0;

    // The window hears of what the user sees, and of every stable anchor.
    virtual void userFacingStateChanged(UserFacingPlaybackState state) = 0;
    virtual void stableAnchorEstablished(double position) = 0;
};

} // namespace orvan
