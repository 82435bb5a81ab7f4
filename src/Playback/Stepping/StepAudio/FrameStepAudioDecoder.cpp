/*
 * Answers a range of media time with PCM sliced from one cached window, and decodes a new window
 * when the source differs or the slice gives nothing. An unplayable range or an outdated request
 * returns neither samples nor a failure. The cached window is replaced only after a successful
 * decode that is still wanted.
 */
#include "Playback/Stepping/StepAudio/FrameStepAudioDecoder.hpp"

#include "Policy/AppPolicy.hpp"

#include <cmath>

namespace orvan {
namespace {

struct Window {
    double start;
    double end;
};

// None for a range that is not playable, lies beyond the frame grid or would
// need a window longer than one decode may fill.
std::optional<Window> windowAround(const AudioPreviewRange& range)
{
    if (!range.isPlayable() || !(range.later() < FrameStepPCM::frameLimitTime))
        return std::nullopt;
    const double preroll = AppPolicy::Playback::FrameStepAudio::preroll();
    const double cacheDuration = AppPolicy::Playback::FrameStepAudio::cacheDuration();
    Window window;
    window.start = std::floor(range.earlier()) - preroll;
    if (!(window.start > 0))
        window.start = 0;
    // With a preroll of 1 and a cache duration of 4, for example, 7.3 to 7.4 starts at 6 and first
    // ends at 8, then is stretched to 10.
    window.end = std::ceil(range.later());
    if (window.end < window.start + cacheDuration)
        window.end = window.start + cacheDuration;
    if (!(window.end - window.start <= FrameStepAudioExtraction::maximumWindowDuration))
        return std::nullopt;
    return window;
}

} // namespace

FrameStepAudioDecoder::Samples FrameStepAudioDecoder::samples(const FrameStepAudioSource& source,
    const AudioPreviewRange& range, const FrameStepAudioExtraction::CurrencyTest& isCurrent)
{
    const auto window = windowAround(range);
    if (!window || !isCurrent())
        return {};
    if (cached_ && cached_->source == source) {
        if (auto slice = cached_->pcm.slice(range))
            return { std::move(slice), std::nullopt };
    }

    auto decoded = FrameStepAudioExtraction::decode(source, window->start, window->end, isCurrent);
    if (const auto* failure = std::get_if<FrameStepAudioExtraction::Failure>(&decoded))
        return { std::nullopt, *failure };
    if (!isCurrent())
        return {};
    cached_ = Cached { source, std::move(std::get<FrameStepPCM>(decoded)) };
    return { cached_->pcm.slice(range), std::nullopt };
}

} // namespace orvan
