/*
 * Maps media times to frame numbers and cuts stretches of decoded audio by them. slice() converts
 * both ends of its range with frame(), and makeBuffer() copies the samples for the output.
 */
#include "Playback/Stepping/StepAudio/FrameStepPCM.hpp"

#include <cmath>

namespace orvan {

std::optional<std::int64_t> FrameStepPCM::frame(double time)
{
    if (!std::isfinite(time) || !(std::abs(time) < frameLimitTime))
        return std::nullopt;
    return std::llround(time * sampleRate);
}

std::optional<FrameStepPCM> FrameStepPCM::slice(const AudioPreviewRange& range) const
{
    if (!range.isPlayable())
        return std::nullopt;
    const auto a = frame(range.earlier());
    const auto b = frame(range.later());
    // The later end is exclusive: with firstFrame 100 and 50 frames held, it may be 150 but not
    // 151. A range so short that both ends round to the same frame yields none.
    if (!a || !b || *a < firstFrame || firstFrame + frameCount() < *b || *a >= *b)
        return std::nullopt;

    // A backward slice also carries the number of its earliest frame here, although that frame is
    // played last.
    FrameStepPCM result { *a, {} };
    const auto begin = samples.begin() + (*a - firstFrame) * channels;
    const auto end = samples.begin() + (*b - firstFrame) * channels;
    if (!range.isBackward()) {
        result.samples.assign(begin, end);
        return result;
    }
    result.samples.reserve(end - begin);
    // Steps back by whole frames so that left and right keep their places: L1 R1 L2 R2 becomes L2
    // R2 L1 R1.
    for (auto frame = end; frame != begin; frame -= channels)
        result.samples.insert(result.samples.end(), frame - channels, frame);
    return result;
}

std::optional<AudioBuffer> FrameStepPCM::makeBuffer() const
{
    if (frameCount() == 0)
        return std::nullopt;
    // The output plays interleaved stereo at this grid's rate, so the samples
    // go over as they are.
    return AudioBuffer { std::vector<float>(samples.begin(), samples.begin() + frameCount() * channels) };
}

} // namespace orvan
