/*
 * Lets frame steps use the shared preview manager through the AudioRangePreviewing interface. Both
 * calls are passed straight on, and the manager decides whether a range is played or replaced.
 */
#pragma once

#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/StepAudio/Previewing/AudioRangePreviewing.hpp"

#include <memory>

namespace orvan {

// The audio of frame steps, played through the playback's preview manager.
class MPVAudioRangePreview final : public AudioRangePreviewing {
public:
    explicit MPVAudioRangePreview(std::shared_ptr<MPVAudioPreviewManager> manager)
        : manager_(std::move(manager))
    {
    }

    void play(double from, double through, std::optional<std::uint64_t> operationID) override
    {
        manager_->playRange(from, through, operationID);
    }
    void stop() override { manager_->stopRange(); }

private:
    // Shared ownership keeps the manager alive as long as this object. It is used without a test,
    // so it must not be null.
    std::shared_ptr<MPVAudioPreviewManager> manager_;
};

} // namespace orvan
