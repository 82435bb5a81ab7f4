#pragma once

#include "Playback/Stepping/StepAudio/FrameStepPCM.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace orvan::test {

// A sine component of decoded step audio, measured on the absolute grid:
// phase 0 is a sine that starts rising at media time 0.
struct ToneMeasure {
    double amplitude = 0;
    double phase = 0;

    // Over the frames [from, to) of one channel, at a frequency that fits a
    // whole number of periods into them (or nearly, for long spans).
    static ToneMeasure of(const FrameStepPCM& pcm, double frequency, std::int64_t from, std::int64_t to, int channel = 0)
    {
        double sine = 0;
        double cosine = 0;
        const double step = 2 * std::numbers::pi * frequency / FrameStepPCM::sampleRate;
        for (auto frame = from; frame < to; ++frame) {
            const double value = pcm.samples[static_cast<std::size_t>((frame - pcm.firstFrame) * 2 + channel)];
            sine += value * std::sin(step * static_cast<double>(frame));
            cosine += value * std::cos(step * static_cast<double>(frame));
        }
        const double count = static_cast<double>(to - from);
        return { 2 * std::hypot(sine, cosine) / count, std::atan2(cosine, sine) };
    }
};

// The largest magnitude among the frames [from, to) of both channels.
inline double peak(const FrameStepPCM& pcm, std::int64_t from, std::int64_t to)
{
    double largest = 0;
    for (auto frame = from; frame < to; ++frame) {
        for (int channel = 0; channel < 2; ++channel)
            largest = std::max(largest,
                static_cast<double>(std::abs(pcm.samples[static_cast<std::size_t>((frame - pcm.firstFrame) * 2 + channel)])));
    }
    return largest;
}

} // namespace orvan::test
