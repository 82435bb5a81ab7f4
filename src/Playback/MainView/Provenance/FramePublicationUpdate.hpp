#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvan {

// What the engine said about the frame it was about to render. The raw
// values are the case names.
enum class FramePublicationUpdate {
    newFrame,
    redraw,
    repeated,
    unavailable,
};

// From the engine's next-frame flags: without them, or without the "present"
// bit, nothing is known; then redraw wins over repeat, and a plain present
// frame is new.
constexpr FramePublicationUpdate framePublicationUpdate(std::optional<std::uint64_t> nativeFlags)
{
    constexpr std::uint64_t present = 1; // MPV_RENDER_FRAME_INFO_PRESENT
    constexpr std::uint64_t redraw = 2; // MPV_RENDER_FRAME_INFO_REDRAW
    constexpr std::uint64_t repeat = 4; // MPV_RENDER_FRAME_INFO_REPEAT
    if (!nativeFlags || (*nativeFlags & present) == 0)
        return FramePublicationUpdate::unavailable;
    if (*nativeFlags & redraw)
        return FramePublicationUpdate::redraw;
    if (*nativeFlags & repeat)
        return FramePublicationUpdate::repeated;
    return FramePublicationUpdate::newFrame;
}

constexpr std::string_view rawValue(FramePublicationUpdate update)
{
    switch (update) {
    case FramePublicationUpdate::newFrame:
        return "newFrame";
    case FramePublicationUpdate::redraw:
        return "redraw";
    case FramePublicationUpdate::repeated:
        return "repeated";
    case FramePublicationUpdate::unavailable:
        return "unavailable";
    }
    return "unavailable";
}

constexpr std::optional<FramePublicationUpdate> framePublicationUpdate(std::string_view raw)
{
    for (auto update : { FramePublicationUpdate::newFrame, FramePublicationUpdate::redraw,
             FramePublicationUpdate::repeated, FramePublicationUpdate::unavailable }) {
        if (rawValue(update) == raw)
            return update;
    }
    return std::nullopt;
}

} // namespace orvan
