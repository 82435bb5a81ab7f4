#pragma once

#include "Playback/Model/State/EngineDriven/EngineDrivenMovementConfirmation.hpp"

namespace orvan {

// What the transport executor asks of the playback it serves: the few
// readings and notices of the playback as a whole. Main thread only.
class PlaybackTransportExecutorHost {
public:
    virtual ~PlaybackTransportExecutorHost() = default;

    // An activation still waits for this playback's first frame.
    virtual bool awaitsFirstActivatedFrame() = 0;
    // How far the drawn playhead trails its target, in frames.
    virtual double playheadTargetLag() = 0;
    // Engine-driven playback was confirmed, for whoever listens.
    virtual void engineDrivenMovementConfirmed(const EngineDrivenMovementConfirmation& confirmation) = 0;
    // A seek, as the user or the program asks for one.
    virtual void seek(double to, bool accurate) = 0;
};

} // namespace orvan
