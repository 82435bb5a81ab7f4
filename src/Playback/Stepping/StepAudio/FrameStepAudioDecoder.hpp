#pragma once

#include "Playback/Stepping/StepAudio/AudioPreviewRange.hpp"
#include "Playback/Stepping/StepAudio/FrameStepAudioExtraction.hpp"

#include <optional>

namespace orvan {

// Keeps one decoded window of a few seconds, so a run of steps through the
// same stretch of media needs one FFmpeg decode. Used only on the
// frame-audio decode queue.
class FrameStepAudioDecoder final {
public:
    struct Samples {
        // The range's samples in playing order; none when there are none.
        std::optional<FrameStepPCM> pcm;
        // Why the decode gave nothing; none when it was not asked for or
        // gave a window.
        std::optional<FrameStepAudioExtraction::Failure> failure;
    };

    // Serves the range from the cached window when it holds it, otherwise
    // decodes a new window around it: from the whole second a preroll before
    // it, at least the cache duration long.
    Samples samples(const FrameStepAudioSource& source, const AudioPreviewRange& range,
        const FrameStepAudioExtraction::CurrencyTest& isCurrent);

    void clear() { cached_.reset(); }

private:
    struct Cached {
        FrameStepAudioSource source;
        FrameStepPCM pcm;
    };

    std::optional<Cached> cached_;
};

} // namespace orvan
