#pragma once

#include "Platform/Sound/AudioOutput.hpp"
#include "Playback/Stepping/StepAudio/AudioPreviewRange.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvan {

// Decoded step audio on the absolute 48 kHz grid: frame n is media time
// n / 48000 s, so slices of one decoded window line up exactly with media
// times.
struct FrameStepPCM {
    static constexpr int sampleRate = AudioBuffer::sampleRate;
    static constexpr int channels = AudioBuffer::channels;
    // 2^63 / 48000: from here on frame numbers leave the signed 64-bit range.
    static constexpr double frameLimitTime = 192'153'584'101'141.0;

    std::int64_t firstFrame = 0;
    // Interleaved stereo: left, right, left, right …
    std::vector<float> samples;

    std::int64_t frameCount() const { return static_cast<std::int64_t>(samples.size() / channels); }

    // The frame of a media time, to the nearest integer (halves away from
    // zero); none for a time that is not finite or outside the frame range.
    static std::optional<std::int64_t> frame(double time);

    // The frames of the range, in playing order (last frame first for a
    // backward range); none when the range is not playable or not covered.
    std::optional<FrameStepPCM> slice(const AudioPreviewRange& range) const;

    // The samples as the audio output plays them; none when empty.
    std::optional<AudioBuffer> makeBuffer() const;

    bool operator==(const FrameStepPCM&) const = default;
};

} // namespace orvan
