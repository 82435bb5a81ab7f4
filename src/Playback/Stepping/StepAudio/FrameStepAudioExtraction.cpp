/*
 * Decodes a window of one audio stream from a media file into PCM. The container, stream, codec
 * and clock are set up first, then a seek moves close to the window, and Decode passes packets
 * through the codec and places each frame in the sample window by the clock's time. The currency
 * test is polled between these steps, so an outdated request ends as cancelled, while other
 * failures end as unavailable. Decode only borrows the codec, clock, window and test, which must
 * outlive it.
 */
#include "Playback/Stepping/StepAudio/FrameStepAudioExtraction.hpp"

#include "Media/LocalMediaFormat.hpp"
#include "Playback/Stepping/StepAudio/FrameStepAudioSampleWindow.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <limits>
#include <memory>

namespace orvan::FrameStepAudioExtraction {
namespace {

struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using LocalMediaFormat::Format;
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using LocalMediaFormat::Packet;
using LocalMediaFormat::PacketUnref;
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// Released on every way out of a loop iteration.
struct FrameUnref {
    void operator()(AVFrame* frame) const { av_frame_unref(frame); }
};

// The N-th audio stream counting from 1 (the engine's track numbers), or the
// decoder's best audio stream; no fallback from a missing track to another.
std::optional<int> chooseStream(AVFormatContext& format, std::optional<std::int64_t> trackID)
{
    if (!trackID) {
        const int index = av_find_best_stream(&format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        return index < 0 ? std::nullopt : std::optional<int>(index);
    }
    std::int64_t audioNumber = 0;
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        // The type test comes first, so only audio streams advance the count: with video, audio,
        // audio, track 2 is stream index 2. A track ID of 0 or less matches nothing.
        if (format.streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && ++audioNumber == *trackID)
            return static_cast<int>(index);
    }
    return std::nullopt;
}

Codec openDecoder(const AVStream& stream)
{
    const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!decoder)
        return nullptr;
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0)
        return nullptr;
    // Copying the codec parameters does not set the packet time base, which the decoder needs to
    // interpret packet timestamps.
    codec->pkt_timebase = stream.time_base;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return nullptr;
    return codec;
}

// The last seek point at or before one second ahead of the window, so the
// decoder has settled by the window's start. A window starting at 0 is
// decoded from the beginning without a seek.
bool seek(AVFormatContext& format, AVCodecContext& codec, double start, double containerStart)
{
    if (!(start > 0))
        return true;
    // For a window at 10 s in a container starting at 1.5 s, the target is 9 + 1.5 = 10.5 s, or
    // 10500000 in AV_TIME_BASE units. The max keeps a start below 1 s from aiming ahead of the
    // container's start.
    const double target = std::floor((std::max(start - 1, 0.0) + containerStart) * AV_TIME_BASE);
    // Tested while still a double, because converting a non-finite or out-of-range value to an
    // integer is undefined.
    if (!std::isfinite(target) || !(std::abs(target) < 0x1p62))
        return false;
    const auto timestamp = static_cast<std::int64_t>(target);
    // Stream -1 makes the timestamps AV_TIME_BASE units. The target is also the upper bound, so
    // the seek may land earlier but not later.
    if (avformat_seek_file(&format, -1, std::numeric_limits<std::int64_t>::min(), timestamp, timestamp, 0) < 0)
        return false;
    avcodec_flush_buffers(&codec);
    return true;
}

// In run, drain and receive an empty result means success, and a value is the reason to stop.
class Decode {
public:
    Decode(AVCodecContext& codec, const TimestampClock& clock, SampleWindow& window, const CurrencyTest& isCurrent)
        : codec_(codec)
        , clock_(clock)
        , window_(window)
        , isCurrent_(isCurrent)
    {
    }

    std::optional<Failure> run(AVFormatContext& format, int streamIndex)
    {
        Packet packet(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet || !frame_)
            return Failure::unavailable;
        while (!window_.isComplete()) {
            if (!isCurrent_())
                return Failure::cancelled;
            const int read = av_read_frame(&format, packet.get());
            // The decoder may still hold delayed frames at the end of the file, so these are
            // drained before the run ends.
            if (read == AVERROR_EOF)
                return drain();
            if (read < 0)
                return Failure::unavailable;
            std::unique_ptr<AVPacket, PacketUnref> held(packet.get());
            if (packet->stream_index != streamIndex)
                continue;
            // A decoder with output waiting can refuse a packet with EAGAIN. Because receive
            // empties it after each packet, any negative result here is treated as a failure.
            if (avcodec_send_packet(&codec_, packet.get()) < 0)
                return Failure::unavailable;
            if (!isCurrent_())
                return Failure::cancelled;
            if (auto failure = receive())
                return failure;
        }
        return std::nullopt;
    }

private:
    std::optional<Failure> drain()
    {
        // A null packet starts draining: the codec hands over its delayed frames and then reports
        // end of file.
        if (avcodec_send_packet(&codec_, nullptr) < 0)
            return Failure::unavailable;
        if (auto failure = receive())
            return failure;
        // Flushed only after receive, so the last decoded frames are already in the window.
        if (!window_.flush())
            return Failure::unavailable;
        return std::nullopt;
    }

    // Everything the decoder has for the packets sent so far.
    std::optional<Failure> receive()
    {
        for (;;) {
            const int received = avcodec_receive_frame(&codec_, frame_.get());
            // EAGAIN means the codec needs another packet and AVERROR_EOF that it is drained;
            // neither is a failure.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return std::nullopt;
            if (received < 0)
                return Failure::unavailable;
            // Releases the frame's buffers but not the frame itself, which frame_ owns and reuses
            // for the next receive.
            std::unique_ptr<AVFrame, FrameUnref> held(frame_.get());
            const auto timestamp = frame_->best_effort_timestamp == AV_NOPTS_VALUE
                ? std::nullopt
                : std::optional<std::int64_t>(frame_->best_effort_timestamp);
            // A missing timestamp reaches the clock as no value, so the AV_NOPTS_VALUE marker is
            // not mistaken for a time.
            const auto placement = clock_.place(timestamp);
            if (!placement || !window_.append(*frame_, placement->time, placement->uncertainty))
                return Failure::unavailable;
            // Tested before currency, so a filled window counts as success here; decode checks
            // currency again before handing out the result.
            if (window_.isComplete())
                return std::nullopt;
            if (!isCurrent_())
                return Failure::cancelled;
        }
    }

    AVCodecContext& codec_;
    const TimestampClock& clock_;
    SampleWindow& window_;
    const CurrencyTest& isCurrent_;
    Frame frame_;
};

} // namespace

Result decode(const FrameStepAudioSource& source, double start, double end, const CurrencyTest& isCurrent)
{
    if (!isCurrent())
        return Failure::cancelled;
    auto format = LocalMediaFormat::open(source.url);
    if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
        return Failure::unavailable;
    if (!isCurrent())
        return Failure::cancelled;
    const auto streamIndex = chooseStream(*format, source.trackID);
    if (!streamIndex)
        return Failure::unavailable;
    const AVStream& stream = *format->streams[*streamIndex];
    auto codec = openDecoder(stream);
    if (!codec)
        return Failure::unavailable;
    const auto clock = TimestampClock::make(stream, *format);
    // The clock must exist before the seek, which needs its container start to turn window time
    // into container time.
    if (!clock || !seek(*format, *codec, start, clock->containerStart()))
        return Failure::unavailable;
    // The demuxer need not hand over the packets of other streams.
    for (unsigned index = 0; index < format->nb_streams; ++index) {
        if (static_cast<int>(index) != *streamIndex)
            format->streams[index]->discard = AVDISCARD_ALL;
    }
    // A window that is not finite, or longer than the longest allowed, is
    // never allocated.
    auto window = SampleWindow::make(start, end);
    if (!window)
        return Failure::unavailable;

    if (auto failure = Decode(*codec, *clock, *window, isCurrent).run(*format, *streamIndex))
        return *failure;
    if (!isCurrent())
        return Failure::cancelled;
    if (auto pcm = std::move(*window).result())
        return std::move(*pcm);
    return Failure::unavailable;
}

} // namespace orvan::FrameStepAudioExtraction
