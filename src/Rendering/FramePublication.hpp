#pragma once

#include "Diagnostics/Trace/PlaybackTracePayload.hpp"
#include "Rendering/FramePipelineState.hpp"
#include "Rendering/FramePublicationUpdate.hpp"
#include "Rendering/FrameRenderJob.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// Whether a rendered frame becomes a publication, and what follows from it.
// These are the steps taken under the pipeline's lock; the pipeline carries
// out the outcome (trace, callbacks, delivery) after releasing it.
struct FramePublication {
    // A frame bound to a decoder command, to be announced through the
    // callback of its provenance.
    struct Announcement {
        std::uint64_t serial = 0;
        CausalFramePublicationProvenance provenance;
        MPVDecoderFrameEvidence evidence;
    };
    // What "render.texturePublished" reports, noted under the lock.
    struct TraceFacts {
        std::uint64_t serial = 0;
        std::uint64_t generation = 0;
        FrameSlotIndex slot = 0;
        FramePublicationUpdate update = FramePublicationUpdate::unavailable;
        bool held = false;
        bool carriesMovementToken = false;
        std::optional<CausalFrameCapture> capture {};
    };
    struct Outcome {
        bool published = false;
        std::optional<std::uint64_t> serial {};
        // Taken out of the lease; the requester must hear of it.
        std::optional<CausalFrameCapture> rejectedCapture {};
        std::optional<Announcement> announcement {};
        bool deliveryPlanned = false;
        std::optional<TraceFacts> trace {};
    };

    // The job still describes the current state of affairs: same enabled
    // renderer, render context and configuration generation.
    static bool isCurrent(const FramePipelineState& state, const FrameRenderJob& job);

    // The slot keeps the fence whatever happens; a stale job leaves it
    // vacant. traceWish is whether tracing was on before the lock was taken.
    static Outcome publishCurrent(FramePipelineState& state, FrameSlotIndex slot, std::optional<FrameFence> readyFence,
        const FrameRenderJob& job, FramePublicationUpdate update, bool traceWish);

    // The decoder moved on since the capture's command: the frame is dropped.
    // True when the lease was still expecting the capture (now removed).
    static bool dropForStaleRevision(FramePipelineState& state, FrameSlotIndex slot,
        std::optional<FrameFence> readyFence, const CausalFrameCapture& capture);

    static PlaybackTracePayload texturePublishedPayload(const TraceFacts& facts);
    static PlaybackTracePayload captureRejectedPayload(const CausalFrameCapture& capture);
};

} // namespace orvan
