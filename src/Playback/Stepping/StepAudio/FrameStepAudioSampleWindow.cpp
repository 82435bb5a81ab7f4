#include "Playback/Stepping/StepAudio/FrameStepAudioSampleWindow.hpp"

#include "Playback/Stepping/StepAudio/FrameStepAudioExtraction.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace orvan::FrameStepAudioExtraction {
namespace {

constexpr std::int64_t outputRate = FrameStepPCM::sampleRate;
constexpr int outputChannels = FrameStepPCM::channels;

// Input sample indices stay below this, so an index times the output rate
// still fits in 64 bits (about 66 years of audio at 48 kHz).
constexpr double largestInputSample = 1e14;

// The highest rate any codec uses. Aligning a converter to the grid injects
// up to one input period of silence, and a period is as long as the rate's
// numerator over 48 kHz: a made-up rate must not turn it into gigabytes.
constexpr int largestInputRate = 768000;

} // namespace

std::optional<TimestampClock> TimestampClock::make(const AVStream& stream, const AVFormatContext& format)
{
    const auto containerStart = format.start_time == AV_NOPTS_VALUE ? 0.0 : format.start_time / 1'000'000.0;
    const auto streamStart
        = stream.start_time == AV_NOPTS_VALUE ? std::nullopt : std::optional<std::int64_t>(stream.start_time);
    return make(stream.time_base.num, stream.time_base.den, containerStart, streamStart, stream.codecpar->sample_rate,
        stream.codecpar->frame_size);
}

std::optional<TimestampClock> TimestampClock::make(int timeBaseNumerator, int timeBaseDenominator,
    double containerStart, std::optional<std::int64_t> streamStart, int sampleRate, int frameSize)
{
    // A time base of 0, a negative one or one with a zero denominator would
    // turn every timestamp into 0, a negative time or infinity.
    if (timeBaseNumerator <= 0 || timeBaseDenominator <= 0 || !std::isfinite(containerStart))
        return std::nullopt;
    TimestampClock clock;
    clock.secondsPerUnit_ = static_cast<double>(timeBaseNumerator) / timeBaseDenominator;
    clock.containerStart_ = containerStart;
    if (streamStart && sampleRate >= 1 && frameSize >= 1) {
        const double period = static_cast<double>(frameSize) / sampleRate;
        if (1.0 / sampleRate < clock.secondsPerUnit_ && clock.secondsPerUnit_ < period)
            clock.grid_ = FrameGrid { clock.secondsPerUnit_ * static_cast<double>(*streamStart), period };
    }
    return clock;
}

std::optional<TimestampClock::Placement> TimestampClock::place(std::optional<std::int64_t> timestamp) const
{
    if (!timestamp)
        return std::nullopt;
    double time = secondsPerUnit_ * static_cast<double>(*timestamp);
    // A whole unit, not half of one: muxers that truncate (FFmpeg's Matroska
    // writer among them) put a timestamp up to one unit before its frame, and
    // a frame held against the timestamp of an earlier one carries the error
    // of both.
    const double uncertainty = secondsPerUnit_;
    // Coarse timestamps (milliseconds in Matroska) put codec frames off their
    // boundaries; put them back where the codec made them.
    if (grid_) {
        const double boundary = grid_->origin + grid_->period * std::round((time - grid_->origin) / grid_->period);
        if (std::abs(boundary - time) <= uncertainty + 1e-9)
            time = boundary;
    }
    return Placement { time - containerStart_, uncertainty };
}

std::optional<SampleWindow> SampleWindow::make(double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end) || !(start >= 0) || !(start < end)
        || !(end - start <= maximumWindowDuration))
        return std::nullopt;
    const auto first = FrameStepPCM::frame(start);
    const auto last = FrameStepPCM::frame(end);
    if (!first || !last)
        return std::nullopt;
    return SampleWindow(*first, *last);
}

SampleWindow::SampleWindow(std::int64_t firstFrame, std::int64_t endFrame)
    : firstFrame_(firstFrame)
    , endFrame_(endFrame)
    , samples_(static_cast<std::size_t>(endFrame - firstFrame) * outputChannels, 0.0f)
{
}

SampleWindow::SampleWindow(SampleWindow&& other) noexcept
    : firstFrame_(other.firstFrame_)
    , endFrame_(other.endFrame_)
    , samples_(std::move(other.samples_))
    , converter_(std::exchange(other.converter_, nullptr))
    , inputRate_(other.inputRate_)
    , inputFormat_(other.inputFormat_)
    , inputLayout_(std::exchange(other.inputLayout_, AVChannelLayout {}))
    , nextInputSample_(other.nextInputSample_)
    , nextOutputFrame_(other.nextOutputFrame_)
    , scratch_(std::move(other.scratch_))
{
}

SampleWindow::~SampleWindow()
{
    freeConverter();
    av_channel_layout_uninit(&inputLayout_);
}

void SampleWindow::freeConverter() { swr_free(&converter_); }

bool SampleWindow::append(const AVFrame& frame, double time, double uncertainty)
{
    if (frame.sample_rate < 1 || frame.sample_rate > largestInputRate || frame.nb_samples < 1
        || frame.ch_layout.nb_channels < 1)
        return false;
    const double rate = frame.sample_rate;
    const double firstSampleTime = rate * time;
    if (!std::isfinite(firstSampleTime) || !(std::abs(firstSampleTime) < largestInputSample) || !std::isfinite(uncertainty))
        return false;
    const std::int64_t firstSample = std::llround(firstSampleTime);

    const bool discontinuous = !nextInputSample_
        || std::ceil(rate * uncertainty) + 1 < std::abs(static_cast<double>(*nextInputSample_ - firstSample));
    if (!converter_ || !matchesConverter(frame) || discontinuous) {
        if (!rebuildConverter(frame, firstSample))
            return false;
    }
    // Within the tolerance the expected sample wins, so jitter of coarse
    // timestamps does not move the audio.
    nextInputSample_ = nextInputSample_.value_or(firstSample) + frame.nb_samples;
    return convert(frame.extended_data, frame.nb_samples).has_value();
}

bool SampleWindow::matchesConverter(const AVFrame& frame) const
{
    // A converter reads as many planes and bytes as the format it was made
    // for, so a frame of another format or layout must never reach it.
    return frame.sample_rate == inputRate_ && frame.format == inputFormat_
        && av_channel_layout_compare(&frame.ch_layout, &inputLayout_) == 0;
}

bool SampleWindow::rebuildConverter(const AVFrame& frame, std::int64_t firstSample)
{
    if (!flush())
        return false;
    freeConverter();

    av_channel_layout_uninit(&inputLayout_);
    if (av_channel_layout_copy(&inputLayout_, &frame.ch_layout) < 0)
        return false;
    inputRate_ = frame.sample_rate;
    inputFormat_ = frame.format;

    AVChannelLayout inLayout {};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&inLayout, &frame.ch_layout) < 0)
        return false;
    AVChannelLayout outLayout {};
    av_channel_layout_default(&outLayout, outputChannels);
    const int made = swr_alloc_set_opts2(&converter_, &outLayout, AV_SAMPLE_FMT_FLT, outputRate, &inLayout,
        static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    if (made < 0 || !converter_ || swr_init(converter_) < 0)
        return false;

    nextInputSample_ = firstSample;
    // Start the converter on the last input sample at or before this one
    // that falls exactly on a 48 kHz frame, and fill the gap with silence:
    // its first output frame is then that frame, and the real samples land
    // where their time says.
    const std::int64_t inputRate = frame.sample_rate;
    const std::int64_t period = inputRate / std::gcd(inputRate, outputRate);
    const std::int64_t offset = ((firstSample % period) + period) % period;
    nextOutputFrame_ = (firstSample - offset) * outputRate / inputRate;
    return swr_inject_silence(converter_, static_cast<int>(offset)) >= 0;
}

std::optional<int> SampleWindow::convert(const std::uint8_t* const* input, int count)
{
    if (!converter_ || !nextOutputFrame_)
        return 0;
    const int capacity = swr_get_out_samples(converter_, count);
    if (capacity < 0)
        return std::nullopt;
    scratch_.resize(static_cast<std::size_t>(std::max(capacity, 1)) * outputChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(scratch_.data());
    const int produced = swr_convert(converter_, &out, std::max(capacity, 1), const_cast<const std::uint8_t**>(input), count);
    if (produced < 0)
        return std::nullopt;

    const std::int64_t begin = std::max(*nextOutputFrame_, firstFrame_);
    const std::int64_t end = std::min(*nextOutputFrame_ + produced, endFrame_);
    if (begin < end)
        std::copy(scratch_.begin() + (begin - *nextOutputFrame_) * outputChannels,
            scratch_.begin() + (end - *nextOutputFrame_) * outputChannels,
            samples_.begin() + (begin - firstFrame_) * outputChannels);
    *nextOutputFrame_ += produced;
    return produced;
}

bool SampleWindow::flush()
{
    for (;;) {
        const auto produced = convert(nullptr, 0);
        if (!produced)
            return false;
        if (*produced == 0)
            return true;
    }
}

std::optional<FrameStepPCM> SampleWindow::result() &&
{
    if (!nextOutputFrame_ || !(progress() > firstFrame_))
        return std::nullopt;
    const auto frames = std::min(progress(), endFrame_) - firstFrame_;
    samples_.resize(static_cast<std::size_t>(frames) * outputChannels);
    return FrameStepPCM { firstFrame_, std::move(samples_) };
}

} // namespace orvan::FrameStepAudioExtraction
