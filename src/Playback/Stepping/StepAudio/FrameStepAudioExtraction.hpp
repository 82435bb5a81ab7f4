#pragma once

#include "Playback/Stepping/StepAudio/FrameStepAudioSource.hpp"
#include "Playback/Stepping/StepAudio/FrameStepPCM.hpp"

#include <functional>
#include <variant>

namespace orvan::FrameStepAudioExtraction {

enum class Failure {
    // The file, stream, decoder, resampler or timestamps allow no result.
    unavailable,
    // The currency test answered false.
    cancelled,
};

using Result = std::variant<FrameStepPCM, Failure>;

// Answers whether the decode is still wanted; asked on the decoding thread
// before opening, after the stream information, for every packet and between
// decoded frames.
using CurrencyTest = std::function<bool()>;

// The longest window one decode fills: a window is allocated at its full
// size, so a requested range never costs more memory than this.
constexpr double maximumWindowDuration = 60;

// Decodes the window [start, end] seconds of the source's audio into 48 kHz
// interleaved stereo float on the absolute frame grid (frame n is n / 48000 s
// after the container's start). Runs synchronously on the caller's thread.
// Stretches no decoded frame covers stay silent; a window reaching past the
// end of the audio ends with the last converted frame.
Result decode(const FrameStepAudioSource& source, double start, double end, const CurrencyTest& isCurrent);

} // namespace orvan::FrameStepAudioExtraction
