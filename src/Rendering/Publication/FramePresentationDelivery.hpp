#pragma once

#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// The coalescing of ordinary publications into announcements on the main
// thread: at most one delivery is queued at a time, and it announces the
// slot selected when it runs, so a burst of frames costs one main-thread turn.
// Each step is taken under the pipeline's lock; the callback runs between
// them, outside it.
struct FramePresentationDelivery {
    struct Announcement {
        std::uint64_t serial = 0;
        std::optional<TransportOperationToken> movementToken {};
        bool operator==(const Announcement&) const = default;
    };

    // The publication a delivery announces now, or none (the delivery then
    // ends here and no longer counts as pending).
    static std::optional<Announcement> begin(FramePipelineState& state);
    // After the callback: true when a publication landed meanwhile, in which
    // case exactly one more delivery is now pending and must be queued.
    static bool finish(FramePipelineState& state, std::uint64_t deliveredSerial);
};

} // namespace orvan
