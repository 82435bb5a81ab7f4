#pragma once

#include "Rendering/Frames/Holds/FramePresentationSurface.hpp"
#include "Rendering/Frames/Slots/FrameSlotIndex.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What each surface drew last. Kept under the frame pipeline's lock.
struct FramePresentationDrawState {
    struct Selection {
        FrameSlotIndex slot = 0;
        // The serial the slot held when drawn; 0 when it held no publication.
        std::uint64_t publicationSerial = 0;
        bool operator==(const Selection&) const = default;
    };

    std::optional<Selection> main {};
    std::optional<Selection> projection {};

    void record(FramePresentationSurface surface, FrameSlotIndex slot, std::uint64_t publicationSerial)
    {
        auto& selection = surface == FramePresentationSurface::main ? main : projection;
        selection = Selection { slot, publicationSerial };
    }
    void reset()
    {
        main.reset();
        projection.reset();
    }

    bool operator==(const FramePresentationDrawState&) const = default;
};

} // namespace orvan
