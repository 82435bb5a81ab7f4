#include "Playback/Engine/Loading/VideoStreamEnd.hpp"

#include "Media/LocalMediaFormat.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <limits>
#include <memory>

namespace orvan {
namespace {

using LocalMediaFormat::Format;
using LocalMediaFormat::Packet;
using LocalMediaFormat::PacketUnref;

// How far before the end of the file the packets are read: enough for the
// last pictures of a stream that ends a little before the others.
constexpr double lookBack = 5;
// How much is read from a file that cannot be entered near its end (its
// length unknown, or the seek there refused) before the end is given up as
// unknown: the read runs on the engine's command queue.
constexpr std::int64_t unseekedReadLimit = 64 << 20;

Format open(const std::filesystem::path& file)
{
    Format format = LocalMediaFormat::open(file);
    if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
        return nullptr;
    return format;
}

} // namespace

std::optional<VideoStreamEnd> VideoStreamEnd::read(const std::filesystem::path& file)
{
    Format format = open(file);
    if (!format)
        return std::nullopt;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0 || (format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return std::nullopt;
    const AVStream& stream = *format->streams[index];
    const double start = format->start_time == AV_NOPTS_VALUE ? 0 : double(format->start_time) / AV_TIME_BASE;
    const bool known = format->duration != AV_NOPTS_VALUE;
    bool nearEnd = known && double(format->duration) / AV_TIME_BASE <= lookBack;
    if (known && !nearEnd) {
        const auto target = format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
        const auto from = target + format->duration - static_cast<std::int64_t>(lookBack * AV_TIME_BASE);
        nearEnd = avformat_seek_file(format.get(), -1, std::numeric_limits<std::int64_t>::min(), from, from, 0) >= 0;
    }
    Packet packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    std::optional<std::int64_t> last;
    std::int64_t lastDuration = 0;
    std::int64_t read = 0;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        std::unique_ptr<AVPacket, PacketUnref> held(packet.get());
        read += packet->size;
        if (!nearEnd && read > unseekedReadLimit)
            return std::nullopt;
        if (packet->stream_index != index)
            continue;
        const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time == AV_NOPTS_VALUE || (last && time <= *last))
            continue;
        last = time;
        lastDuration = packet->duration;
    }
    if (!last)
        return std::nullopt;
    const double base = av_q2d(stream.time_base);
    double interval = lastDuration > 0 ? double(lastDuration) * base : 0;
    if (!(interval > 0) && stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0)
        interval = 1 / av_q2d(stream.avg_frame_rate);
    const double time = double(*last) * base - start;
    if (!std::isfinite(time) || !std::isfinite(interval) || !(interval > 0))
        return std::nullopt;
    return VideoStreamEnd { .lastFrameTime = time, .frameInterval = interval };
}

} // namespace orvan
