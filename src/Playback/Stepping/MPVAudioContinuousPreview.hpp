#pragma once

#include "Playback/Stepping/MPVAudioPreviewManager.hpp"

#include <memory>

namespace orvan {

// App-driven movement's sound: the playback's audio-only engine playing at
// the movement's signed rate from its position.
class MPVAudioContinuousPreview final {
public:
    explicit MPVAudioContinuousPreview(std::shared_ptr<MPVAudioPreviewManager> manager)
        : manager_(std::move(manager))
    {
    }

    // The callback is told on the main thread when the preview gains (true)
    // or loses (false) the sound, or is refused (false).
    void start(double signedRate, double position, MPVAudioPreviewManager::OwnershipChanged ownershipChanged)
    {
        manager_->startContinuous(signedRate, position, std::move(ownershipChanged));
    }
    void updateRate(double signedRate, double position) { manager_->updateContinuousRate(signedRate, position); }
    void invalidate() { manager_->stopContinuous(); }

private:
    std::shared_ptr<MPVAudioPreviewManager> manager_;
};

} // namespace orvan
