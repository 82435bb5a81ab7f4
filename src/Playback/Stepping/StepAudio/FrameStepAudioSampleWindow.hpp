#pragma once

// The pieces of one step audio decode: where a decoded frame lies in time, and
// the window of 48 kHz frames it is converted into. Internal to the
// extraction; declared here so tests can feed them frames of their own.

#include "Playback/Stepping/StepAudio/FrameStepPCM.hpp"

#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SwrContext;
}

namespace orvan::FrameStepAudioExtraction {

// Turns a stream's timestamps into seconds after the container's start.
class TimestampClock {
public:
    struct Placement {
        double time = 0;
        double uncertainty = 0;
    };

    // None when the stream's time base is not a positive, finite number of
    // seconds.
    static std::optional<TimestampClock> make(const AVStream& stream, const AVFormatContext& format);
    // From the raw values: a time base, the container's start in seconds (0
    // when it has none) and the stream's start in time-base units with its
    // codec's sample rate and frame size (for the codec frame grid).
    static std::optional<TimestampClock> make(int timeBaseNumerator, int timeBaseDenominator, double containerStart,
        std::optional<std::int64_t> streamStart, int sampleRate, int frameSize);

    // Where a frame with this best-effort timestamp starts; none without one.
    // A time within a unit of a codec frame boundary lies on it.
    std::optional<Placement> place(std::optional<std::int64_t> timestamp) const;

    double containerStart() const { return containerStart_; }
    bool hasFrameGrid() const { return grid_.has_value(); }

private:
    struct FrameGrid {
        double origin;
        double period;
    };

    double secondsPerUnit_ = 0;
    double containerStart_ = 0;
    std::optional<FrameGrid> grid_;
};

// The window of 48 kHz frames one decode fills, with the resampler that
// converts decoded frames into it. Frames are placed by their time; the
// resampler is rebuilt (and realigned) when the input rate, format or layout
// changes or the timestamps jump.
class SampleWindow {
public:
    // None unless 0 ≤ start < end, both finite, and the window is no longer
    // than the longest allowed.
    static std::optional<SampleWindow> make(double start, double end);

    SampleWindow(SampleWindow&& other) noexcept;
    SampleWindow& operator=(SampleWindow&& other) = delete;
    SampleWindow(const SampleWindow&) = delete;
    ~SampleWindow();

    // Converts a decoded frame that starts at `time` seconds; false when it
    // cannot be (the decode is then unavailable).
    [[nodiscard]] bool append(const AVFrame& frame, double time, double uncertainty);
    // Converts what the resampler still holds.
    [[nodiscard]] bool flush();

    std::int64_t firstFrame() const { return firstFrame_; }
    std::int64_t endFrame() const { return endFrame_; }
    std::int64_t progress() const { return nextOutputFrame_.value_or(firstFrame_); }
    bool isComplete() const { return progress() >= endFrame_; }

    // The converted part of the window; none when nothing of it was converted.
    std::optional<FrameStepPCM> result() &&;

private:
    SampleWindow(std::int64_t firstFrame, std::int64_t endFrame);

    [[nodiscard]] bool matchesConverter(const AVFrame& frame) const;
    [[nodiscard]] bool rebuildConverter(const AVFrame& frame, std::int64_t firstSample);
    // The number of frames produced; none when the converter fails.
    [[nodiscard]] std::optional<int> convert(const std::uint8_t* const* input, int count);
    void freeConverter();

    std::int64_t firstFrame_;
    std::int64_t endFrame_;
    std::vector<float> samples_;
    SwrContext* converter_ = nullptr;
    // What the converter was made for.
    int inputRate_ = 0;
    int inputFormat_ = -1;
    AVChannelLayout inputLayout_ {};
    std::optional<std::int64_t> nextInputSample_;
    std::optional<std::int64_t> nextOutputFrame_;
    std::vector<float> scratch_;
};

} // namespace orvan::FrameStepAudioExtraction
