#pragma once

namespace orvan {

// The engine writes a start makes on the way into engine-driven playback:
// forward play, the rate, and the pause lifted. Main thread only.
class EngineDrivenStartupEngine {
public:
    virtual ~EngineDrivenStartupEngine() = default;

    virtual void setDirectionForward() = 0;
    virtual void setSpeed(double rate) = 0;
    virtual void setPaused(bool paused) = 0;
};

} // namespace orvan
