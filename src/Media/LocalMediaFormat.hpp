#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <memory>
#include <system_error>

// The demuxer of a local media file, for the short reads the player makes
// beside the engine (step audio, where the pictures end).
namespace orvan::LocalMediaFormat {

struct FormatClose {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// Released on every way out of a loop iteration.
struct PacketUnref {
    void operator()(AVPacket* packet) const { av_packet_unref(packet); }
};
using Format = std::unique_ptr<AVFormatContext, FormatClose>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Opens the file as a local file only: FFmpeg reads a name such as
// "concat:a|b" or "http:x" relative to the working folder as a protocol, and
// a playlist inside a file could reach for other protocols.
inline Format open(const std::filesystem::path& url)
{
    std::error_code error;
    const auto path = std::filesystem::absolute(url, error);
    if (error)
        return nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* format = nullptr;
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    return Format(format);
}

} // namespace orvan::LocalMediaFormat
