#pragma once

#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/StepAudio/Previewing/ContinuousAudioPreviewing.hpp"

#include <memory>

namespace orvan {

// App-driven movement's sound: the playback's audio-only engine playing at
// the movement's signed rate from its position.
class MPVAudioContinuousPreview final : public ContinuousAudioPreviewing {
public:
    explicit MPVAudioContinuousPreview(std::shared_ptr<MPVAudioPreviewManager> manager)
        : manager_(std::move(manager))
    {
    }

    // The callback is told on the main thread.
    void start(double signedRate, double position, OwnershipChanged ownershipChanged) override
    {
        manager_->startContinuous(signedRate, position, std::move(ownershipChanged));
    }
    void updateRate(double signedRate, double position) override { manager_->updateContinuousRate(signedRate, position); }
    void invalidate() override { manager_->stopContinuous(); }

private:
    std::shared_ptr<MPVAudioPreviewManager> manager_;
};

} // namespace orvan
