#pragma once

#include <optional>

namespace orvan {

// Every teardown that spans the playback's components, each one recipe with
// its steps in their order: a change of transport, a position operation or a
// load asks for one of these rather than cancelling components one by one.
// Main thread only.
class PlaybackTeardown {
public:
    virtual ~PlaybackTeardown() = default;

    // Every movement under way ends: its start-up, its transport generation,
    // its pipeline and the lease to continue it.
    virtual void endMovement() = 0;
    // Frame steps and every movement end for a position operation.
    virtual void yieldToPositionOperation() = 0;
    // The engine's decoder pipeline is no longer one to continue, and neither
    // is the pause's lease on it.
    virtual void dropEnginePipeline() = 0;
    // Frames app-driven movement asked for are dropped as they arrive.
    virtual void dropAppDrivenPreviews() = 0;
    // App-driven movement ends, with the frames it asked for.
    virtual void stopAppDrivenMovement() = 0;
    // The pause still settling, and the anchor it would have set, are dropped.
    virtual void dropPauseSettlement() = 0;
    // Playback is about to move, so a pause still settling is obsolete.
    virtual void cancelObsoletePauseSettlementForMovingTransport() = 0;
    // Waiters for an anchor, and a pause still on its way, end with the media.
    virtual void cancelPendingPauseRequests() = 0;
    // Every component reset for other media, or for none; with a settlement
    // the new media's first stable anchor is awaited at the position.
    virtual void resetForLoad(std::optional<double> position, bool beginsMediaLoadSettlement) = 0;
};

} // namespace orvan
