#include "Platform/Media/DecodedFrameCache.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace orvan {

namespace {

// Positions closer than this are one.
constexpr double sameTime = 1e-6;
// A demand this far past the picture being decoded abandons the interval.
constexpr double abandonDistance = 2.0;
constexpr std::size_t failedTargetLimit = 64;
// The decoder's threads. Each frame thread holds pictures of the source's
// size in flight beside its own tables: six held 34 MiB more than two at
// 1080p and 106 MiB more at 2160p, and decoded no faster for tracking back at
// -1 or -4 (an interval decodes well within the time tracking takes to pass
// it); one alone fell short of tracking's pace.
constexpr int decoderThreads = 2;

// How far a picture is from the demand, those after it counting double.
double cost(double position, double focus)
{
    return position <= focus ? focus - position : 2 * (position - focus);
}

// The interval's pictures known to be final at `target`: all of a complete
// interval, else those before its latest picture.
bool intervalCovers(const DecodedFrameCache::Interval& interval, double target)
{
    if (interval.frames.empty() || target < interval.start)
        return false;
    if (interval.isComplete)
        return target < interval.end;
    return target < interval.frames.back()->position - sameTime;
}

} // namespace

struct DecodedFrameCache::Decoder {
    AVFormatContext* format = nullptr;
    const AVCodec* kind = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase { 1, 1 };
    // The engine counts time from the file's start.
    double offset = 0;
    double streamStart = 0;
    double frameDuration = 0.04;

    ~Decoder()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool open(const std::filesystem::path& file)
    {
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0)
            return false;
        if (avformat_find_stream_info(format, nullptr) < 0)
            return false;
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder)
            return false;
        const AVStream* video = format->streams[stream];
        if (video->disposition & AV_DISPOSITION_ATTACHED_PIC)
            return false;
        // A picture the engine turns or tone-maps is not the decoder's: such
        // a file is left to the engine.
        const auto transfer = video->codecpar->color_trc;
        if (transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67)
            return false;
        if (const auto* matrix = av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
            const double rotation = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
            if (std::isfinite(rotation) && std::lround(rotation) % 360 != 0)
                return false;
        }
        kind = decoder;
        if (!openCodec())
            return false;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame)
            return false;
        timeBase = video->time_base;
        offset = format->start_time != AV_NOPTS_VALUE ? static_cast<double>(format->start_time) / AV_TIME_BASE : 0;
        streamStart = video->start_time != AV_NOPTS_VALUE ? seconds(video->start_time) : 0;
        const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            frameDuration = av_q2d(av_inv_q(rate));
        return true;
    }

    // The picture decoder, opened afresh after it was released.
    bool openCodec()
    {
        if (codec)
            return true;
        codec = avcodec_alloc_context3(kind);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) {
            avcodec_free_context(&codec);
            return false;
        }
        codec->thread_count = decoderThreads;
        codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(codec, kind, nullptr) < 0) {
            avcodec_free_context(&codec);
            return false;
        }
        return true;
    }

    // Releases the picture decoder with its threads and the pictures of the
    // source's size it keeps for reuse, so that an idle cache holds no more
    // than its own.
    void releaseCodec() { avcodec_free_context(&codec); }

    double seconds(std::int64_t timestamp) const { return static_cast<double>(timestamp) * av_q2d(timeBase) - offset; }

    bool seek(double target)
    {
        const double time = std::max(0.0, target) + offset;
        const auto timestamp = static_cast<std::int64_t>(std::floor(time * AV_TIME_BASE));
        if (av_seek_frame(format, -1, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(codec);
        return true;
    }

    // Reads up to the next keyframe of the picture stream, left in
    // `packet`; its time, or none at the end.
    std::optional<double> readKeyframe()
    {
        while (av_read_frame(format, packet) >= 0) {
            const auto time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_KEY) && time != AV_NOPTS_VALUE)
                return seconds(time);
            av_packet_unref(packet);
        }
        return std::nullopt;
    }

    // Finds the last keyframe at or before the target, or the file's first
    // (a container's seek may land past the target: it then starts further
    // back); its packet is left in `packet`.
    std::optional<double> seekKeyframe(double target)
    {
        for (const double back : { 0.0, 1.0, 3.0, 7.0, 15.0, std::numeric_limits<double>::infinity() }) {
            const double from = std::max(0.0, target - back);
            // The start by bytes where the container allows it: a seek by
            // time to a first keyframe just after the file's start time
            // lands on the next one.
            const bool atStart = from <= 0 && av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
            if (atStart)
                avcodec_flush_buffers(codec);
            else if (!seek(from))
                return std::nullopt;
            const auto keyframe = readKeyframe();
            if (!keyframe)
                continue;
            if (*keyframe <= target + sameTime || from <= 0)
                return keyframe;
            av_packet_unref(packet);
        }
        return std::nullopt;
    }

    // The decoded picture converted to fit `width`×`height` (its own size
    // when none is known); none when it cannot be converted.
    std::shared_ptr<DecodedFrame> convert(int width, int height, double position)
    {
        const int sourceWidth = frame->width;
        const int sourceHeight = frame->height;
        if (sourceWidth <= 0 || sourceHeight <= 0)
            return nullptr;
        double aspect = static_cast<double>(sourceWidth) / sourceHeight;
        // The container's pixel shape before the picture's own, as the
        // engine takes it.
        const AVRational pixel = av_guess_sample_aspect_ratio(format, format->streams[stream], frame);
        if (pixel.num > 0 && pixel.den > 0)
            aspect *= av_q2d(pixel);
        // Without a view the picture fits the source's own pixels: its
        // shape comes from the file and may be any, so it is never widened
        // past a size the file already holds.
        const bool sized = width > 0 && height > 0;
        int outputWidth = sized ? width : sourceWidth;
        int outputHeight = sized ? height : sourceHeight;
        if (static_cast<double>(outputWidth) / outputHeight > aspect) {
            outputWidth = static_cast<int>(std::lround(outputHeight * aspect));
        } else {
            outputHeight = static_cast<int>(std::lround(outputWidth / aspect));
        }
        // Even, for whole chroma samples.
        outputWidth = std::max(outputWidth & ~1, 2);
        outputHeight = std::max(outputHeight & ~1, 2);
        const auto format = static_cast<AVPixelFormat>(frame->format);
        scaler = sws_getCachedContext(scaler, sourceWidth, sourceHeight, format, outputWidth, outputHeight,
            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return nullptr;
        // As the engine guesses an unmarked picture's colours.
        int space = SWS_CS_DEFAULT;
        if (frame->colorspace == AVCOL_SPC_BT709 || (frame->colorspace == AVCOL_SPC_UNSPECIFIED && sourceWidth >= 1280))
            space = SWS_CS_ITU709;
        else if (frame->colorspace == AVCOL_SPC_BT2020_NCL)
            space = SWS_CS_BT2020;
        const auto* description = av_pix_fmt_desc_get(format);
        const bool rgb = description && (description->flags & AV_PIX_FMT_FLAG_RGB);
        // Coded colours stay as they are; a picture decoded as RGB is coded
        // in the limited range.
        const int fullRange = !rgb && frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        sws_setColorspaceDetails(scaler, sws_getCoefficients(space), rgb ? 1 : fullRange, sws_getCoefficients(space),
            fullRange, 0, 1 << 16, 1 << 16);
        auto result = std::make_shared<DecodedFrame>();
        result->position = position;
        result->width = outputWidth;
        result->height = outputHeight;
        result->colourSpace = space;
        result->fullRange = fullRange != 0;
        result->pixels.resize(static_cast<std::size_t>(DecodedFrame::byteCount(outputWidth, outputHeight)));
        const std::size_t luma = static_cast<std::size_t>(outputWidth) * outputHeight;
        const std::size_t chroma = luma / 4;
        std::uint8_t* planes[4] = { result->pixels.data(), result->pixels.data() + luma,
            result->pixels.data() + luma + chroma, nullptr };
        int strides[4] = { outputWidth, outputWidth / 2, outputWidth / 2, 0 };
        if (sws_scale(scaler, frame->data, frame->linesize, 0, sourceHeight, planes, strides) != outputHeight)
            return nullptr;
        return result;
    }
};

bool DecodedFrame::toRGBA(std::vector<std::uint8_t>& rgba) const
{
    if (width < 2 || height < 2 || byteCount() != byteCount(width, height))
        return false;
    // The render queue converts one picture at a time.
    thread_local struct Scaler {
        SwsContext* context = nullptr;
        ~Scaler() { sws_freeContext(context); }
    } scaler;
    scaler.context = sws_getCachedContext(scaler.context, width, height, AV_PIX_FMT_YUV420P, width, height,
        AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler.context)
        return false;
    sws_setColorspaceDetails(scaler.context, sws_getCoefficients(colourSpace), fullRange ? 1 : 0,
        sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    const std::uint8_t* planes[4] = { pixels.data(), pixels.data() + luma, pixels.data() + luma + luma / 4, nullptr };
    const int strides[4] = { width, width / 2, width / 2, 0 };
    std::uint8_t* output[4] = { rgba.data(), nullptr, nullptr, nullptr };
    const int outputStrides[4] = { width * 4, 0, 0, 0 };
    return sws_scale(scaler.context, planes, strides, 0, height, output, outputStrides) == height;
}

DecodedFrameCache::DecodedFrameCache(std::filesystem::path file, std::int64_t byteLimit)
    : file_(std::move(file))
    , byteLimit_(std::max<std::int64_t>(byteLimit, 0))
{
    worker_ = std::thread([this] { run(); });
}

DecodedFrameCache::~DecodedFrameCache()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void DecodedFrameCache::setOutputSize(int width, int height)
{
    std::lock_guard lock(mutex_);
    outputWidth_ = width;
    outputHeight_ = height;
}

const DecodedFrameCache::Interval* DecodedFrameCache::intervalCovering(double target) const
{
    for (const auto& interval : intervals_)
        if (intervalCovers(*interval, target))
            return interval.get();
    return nullptr;
}

bool DecodedFrameCache::isCovered(double target) const
{
    return intervalCovering(target) != nullptr;
}

std::optional<DecodedFrameLookup> DecodedFrameCache::frameAt(double target, double maximumInterval) const
{
    if (!std::isfinite(target))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    focus_ = target;
    const auto* interval = intervalCovering(target);
    if (!interval)
        return std::nullopt;
    const auto& frames = interval->frames;
    auto after = std::upper_bound(frames.begin(), frames.end(), target + sameTime,
        [](double time, const auto& frame) { return time < frame->position; });
    // Before a file's first picture, that picture is shown.
    const auto& shown = after == frames.begin() ? frames.front() : *(after - 1);
    if (target - shown->position > maximumInterval)
        return std::nullopt;
    const double end = interval->isComplete ? interval->end : frames.back()->position;
    return DecodedFrameLookup { shown, interval->start, end };
}

std::shared_ptr<const DecodedFrame> DecodedFrameCache::neighbourOf(double origin, int offset, double maximumInterval) const
{
    const auto shown = frameAt(origin, maximumInterval);
    if (!shown)
        return nullptr;
    const double position = shown->frame->position;
    std::lock_guard lock(mutex_);
    std::shared_ptr<const DecodedFrame> best;
    // The nearest picture on that side in any interval whose coverage
    // reaches it without a gap.
    for (const auto& interval : intervals_) {
        for (const auto& frame : interval->frames) {
            const double gap = (frame->position - position) * offset;
            if (gap <= sameTime || gap > maximumInterval)
                continue;
            const bool known = intervalCovers(*interval, frame->position);
            if (known && (!best || gap < (best->position - position) * offset))
                best = frame;
        }
    }
    return best;
}

void DecodedFrameCache::demand(double target)
{
    if (!std::isfinite(target))
        return;
    {
        std::lock_guard lock(mutex_);
        if (unusable_ || isCovered(target)
            || std::find(failed_.begin(), failed_.end(), target) != failed_.end())
            return;
        demand_ = target;
        focus_ = target;
        ++demandSerial_;
    }
    changed_.notify_all();
}

bool DecodedFrameCache::prefetch(double target)
{
    if (!std::isfinite(target))
        return false;
    {
        std::lock_guard lock(mutex_);
        if (unusable_ || isCovered(target) || lastPrefetch_ == target)
            return false;
        prefetch_ = target;
        lastPrefetch_ = target;
    }
    changed_.notify_all();
    return true;
}

void DecodedFrameCache::cancelPrefetch()
{
    std::lock_guard lock(mutex_);
    prefetch_.reset();
    lastPrefetch_.reset();
}

std::int64_t DecodedFrameCache::bytesHeld() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::int64_t DecodedFrameCache::peakBytesHeld() const
{
    std::lock_guard lock(mutex_);
    return peakBytes_;
}

bool DecodedFrameCache::isUnusable() const
{
    std::lock_guard lock(mutex_);
    return unusable_;
}

bool DecodedFrameCache::waitUntilIdle(double seconds) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
        [this] { return !busy_ && !demand_ && !prefetch_; });
}

void DecodedFrameCache::run()
{
    std::unique_ptr<Decoder> decoder;
    bool opened = false;
    while (true) {
        double target = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || demand_ || prefetch_; });
            if (stopping_)
                return;
            target = demand_ ? *demand_ : *prefetch_;
            (demand_ ? demand_ : prefetch_).reset();
            if (isCovered(target)) {
                changed_.notify_all();
                continue;
            }
            busy_ = true;
        }
        if (!opened) {
            opened = true;
            decoder = std::make_unique<Decoder>();
            if (!decoder->open(file_))
                decoder.reset();
        }
        const bool decodes = decoder && decoder->openCodec();
        if (decodes)
            decodeInterval(*decoder, target);
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            if (!decoder) {
                unusable_ = true;
                demand_.reset();
                prefetch_.reset();
            } else if (!isCovered(target)) {
                failed_.push_back(target);
                if (failed_.size() > failedTargetLimit)
                    failed_.erase(failed_.begin());
            }
            idle = !demand_ && !prefetch_;
        }
        // Let go before the cache counts as idle.
        if (decoder && idle)
            decoder->releaseCodec();
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        changed_.notify_all();
    }
}

// Without room, a picture before the focus that is farther from it than
// every picture at an end of the cache's intervals would be left out.
bool DecodedFrameCache::isLeftOut(double position, std::int64_t bytes, const Interval* filling) const
{
    std::lock_guard lock(mutex_);
    if (bytes <= 0 || bytes_ + bytes <= byteLimit_ || !(position < focus_) || !filling->frames.empty())
        return false;
    const double own = cost(position, focus_);
    for (const auto& interval : intervals_) {
        if (interval->frames.empty())
            continue;
        if (cost(interval->frames.front()->position, focus_) > own || cost(interval->frames.back()->position, focus_) > own)
            return false;
    }
    return true;
}

DecodedFrameCache::Room DecodedFrameCache::makeRoom(std::int64_t bytes, Interval* filling, double position)
{
    while (bytes_ + bytes > byteLimit_) {
        // The costliest picture at an end of an interval (of the one being
        // filled, only its earliest: its latest is where decoding goes on).
        Interval* holder = nullptr;
        bool atFront = false;
        double highest = -1;
        for (const auto& interval : intervals_) {
            if (interval->frames.empty())
                continue;
            const double front = cost(interval->frames.front()->position, focus_);
            if (front > highest) {
                holder = interval.get();
                atFront = true;
                highest = front;
            }
            const double back = cost(interval->frames.back()->position, focus_);
            if (interval.get() != filling && back > highest) {
                holder = interval.get();
                atFront = false;
                highest = back;
            }
        }
        if (!holder || !(highest > cost(position, focus_))) {
            if (!filling || position >= focus_)
                return Room::full;
            // Before the focus, later pictures are nearer: the interval
            // starts again from a later one.
            if (filling->frames.empty())
                return Room::skipped;
            bytes_ -= filling->bytes;
            filling->bytes = 0;
            filling->frames.clear();
            continue;
        }
        auto& frames = holder->frames;
        const auto dropped = atFront ? frames.front() : frames.back();
        if (atFront)
            frames.erase(frames.begin());
        else
            frames.pop_back();
        holder->bytes -= dropped->byteCount();
        bytes_ -= dropped->byteCount();
        if (frames.empty() && holder != filling) {
            std::erase_if(intervals_, [holder](const auto& interval) { return interval.get() == holder; });
        } else if (atFront && !frames.empty()) {
            holder->start = frames.front()->position;
        } else if (!atFront) {
            holder->end = dropped->position;
        }
    }
    return Room::made;
}

void DecodedFrameCache::decodeInterval(Decoder& decoder, double target)
{
    auto keyframe = decoder.seekKeyframe(target);
    if (!keyframe)
        return;
    bool hasPacket = true;
    auto interval = std::make_shared<Interval>();
    std::uint64_t serial = 0;
    int width = 0;
    int height = 0;
    {
        std::lock_guard lock(mutex_);
        serial = demandSerial_;
        width = outputWidth_;
        height = outputHeight_;
        intervals_.push_back(interval);
    }
    std::optional<double> nextKeyframe;
    bool full = false;
    bool abandoned = false;
    // Pictures before the interval's first were left out for room.
    bool restarted = false;
    // What the last picture took, to leave out the next unconverted.
    std::int64_t outputBytes = 0;

    // Takes the decoder's pictures into the interval; false once it is full.
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.codec, decoder.frame) >= 0) {
            const auto timestamp = decoder.frame->best_effort_timestamp;
            if (timestamp == AV_NOPTS_VALUE || full) {
                av_frame_unref(decoder.frame);
                continue;
            }
            const double position = decoder.seconds(timestamp);
            // Leading pictures of an open interval belong to the one before.
            if ((keyframe && position < *keyframe - sameTime)
                || (!interval->frames.empty() && position <= interval->frames.back()->position + sameTime)) {
                av_frame_unref(decoder.frame);
                continue;
            }
            if (isLeftOut(position, outputBytes, interval.get())) {
                av_frame_unref(decoder.frame);
                restarted = true;
                continue;
            }
            auto converted = decoder.convert(width, height, position);
            av_frame_unref(decoder.frame);
            if (!converted)
                continue;
            outputBytes = converted->byteCount();
            std::lock_guard lock(mutex_);
            const auto room = makeRoom(converted->byteCount(), interval.get(), position);
            if (room == Room::full) {
                full = true;
                interval->end = position;
                continue;
            }
            if (room == Room::skipped) {
                restarted = true;
                continue;
            }
            if (interval->frames.empty()) {
                // Only the file's first interval covers the time before its
                // first picture; a seek that landed past the target covers
                // nothing before it.
                const bool first = !restarted && std::abs(position - decoder.streamStart) < decoder.frameDuration / 2;
                interval->start = first ? -std::numeric_limits<double>::infinity() : position;
            }
            interval->bytes += converted->byteCount();
            bytes_ += converted->byteCount();
            peakBytes_ = std::max(peakBytes_, bytes_);
            interval->frames.push_back(std::move(converted));
        }
        return !full;
    };

    while (!full) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                abandoned = true;
                break;
            }
            if (demandSerial_ != serial && demand_) {
                // One before this interval's keyframe, or well past its
                // target, is another interval's.
                const double reached = interval->frames.empty() ? target : interval->frames.back()->position;
                if (*demand_ < *keyframe - sameTime || *demand_ > std::max(target, reached) + abandonDistance) {
                    abandoned = true;
                    break;
                }
            }
        }
        if (!std::exchange(hasPacket, false) && av_read_frame(decoder.format, decoder.packet) < 0)
            break; // the end, or damage: what was decoded stands
        if (decoder.packet->stream_index != decoder.stream) {
            av_packet_unref(decoder.packet);
            continue;
        }
        const bool isKey = (decoder.packet->flags & AV_PKT_FLAG_KEY) != 0;
        const auto packetTime = decoder.packet->pts != AV_NOPTS_VALUE ? decoder.packet->pts : decoder.packet->dts;
        if (isKey && packetTime != AV_NOPTS_VALUE) {
            const double time = decoder.seconds(packetTime);
            if (time > target + sameTime && time > *keyframe + sameTime) {
                nextKeyframe = time;
                av_packet_unref(decoder.packet);
                break;
            }
        }
        const int sent = avcodec_send_packet(decoder.codec, decoder.packet);
        av_packet_unref(decoder.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            continue; // a damaged packet: its pictures are missing
        receive();
    }
    if (!abandoned && !full) {
        avcodec_send_packet(decoder.codec, nullptr);
        receive();
    }
    avcodec_flush_buffers(decoder.codec);

    std::lock_guard lock(mutex_);
    if (interval->frames.empty() || abandoned) {
        // An abandoned interval still covers what it decoded up to its last
        // picture.
        if (interval->frames.empty()) {
            intervals_.erase(std::find(intervals_.begin(), intervals_.end(), interval));
        }
        return;
    }
    if (!full)
        interval->end = nextKeyframe.value_or(interval->frames.back()->position + decoder.frameDuration);
    interval->isComplete = true;
    // A complete interval replaces any other starting where it does.
    std::erase_if(intervals_, [&](const auto& other) {
        if (other == interval || std::abs(other->start - interval->start) > sameTime)
            return false;
        bytes_ -= other->bytes;
        return true;
    });
}

} // namespace orvan
