#pragma once

#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Rendering/Frames/Slots/FrameSlotIndex.hpp"

#include <optional>

namespace orvan {

// Which slot a presentation delivery announces. While a media replacement or
// a native frame step keeps a retained picture, that picture is what the
// main thread is told about; otherwise the latest publication.
struct FramePublicationDeliverySelection {
    static std::optional<FrameSlotIndex> slot(const std::optional<FramePresentationHoldOwner>& owner,
        std::optional<FrameSlotIndex> latest,
        std::optional<FrameSlotIndex> retained)
    {
        if (retained && owner && (owner->isNativeFrameStep() || owner->isMediaReplacement()))
            return retained;
        return latest;
    }
};

} // namespace orvan
