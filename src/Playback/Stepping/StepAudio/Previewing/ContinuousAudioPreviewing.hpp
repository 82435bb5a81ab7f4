#pragma once

#include <functional>

namespace orvan {

// Sound that follows a moving logical position: started at a signed rate
// from a position, re-rated as the movement changes speed, and stopped.
class ContinuousAudioPreviewing {
public:
    using OwnershipChanged = std::function<void(bool)>;

    virtual ~ContinuousAudioPreviewing() = default;

    // The callback is told when the preview gains (true) or loses (false)
    // the sound, or is refused (false); it may be called on any thread.
    virtual void start(double signedRate, double position, OwnershipChanged ownershipChanged) = 0;
    virtual void updateRate(double signedRate, double position) = 0;
    virtual void invalidate() = 0;
};

} // namespace orvan
