#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"
#include "Playback/MainView/Provenance/FramePublicationUpdate.hpp"
#include "Rendering/Frames/Render/FrameRenderJob.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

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
        // False for a capture that took the picture the engine had rendered.
        bool rendered = true;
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

    // The slot of the engine's last rendered picture, when a position or a
    // media-load capture job may take it instead of rendering it again (an
    // app-driven movement's capture always renders its own): the engine
    // reported nothing new (the caller asked it), the render would have the
    // same context, generation, size and format, and the slot still holds
    // that picture with nothing else depending on it staying as it is (a
    // native step's retained candidate may be taken over: the capture
    // proves that very frame).
    static std::optional<FrameSlotIndex> sharableLastRender(const FramePipelineState& state,
        const FrameRenderJob& job);

    // Whether the engine's redraw of its last picture may be taken without
    // rendering it again: a hold that does not follow redraws keeps it off
    // the screen, and the engine's last render is still the latest
    // publication, in its slot, for the same context, generation, size and
    // format. The redraw is then the same picture (the engine redraws after
    // a seek or a step begins and again once a frame lands), and the last
    // render stands for it: a capture takes that slot, and a release shows it.
    static bool redrawsLastRenderUnseen(const FramePipelineState& state, const FrameRenderJob& job);

    // The slot keeps the fence whatever happens; a stale job leaves it
    // vacant. traceWish is whether tracing was on before the lock was taken.
    // With sharesSlot the capture's publication takes the slot of the
    // engine's last render, which nothing changes yet; when that slot may no
    // longer be shared, the next job renders the capture by force.
    static Outcome publishCurrent(FramePipelineState& state, FrameSlotIndex slot, std::optional<FrameFence> readyFence,
        const FrameRenderJob& job, FramePublicationUpdate update, bool traceWish, bool sharesSlot = false);

    // The decoder moved on since the capture's command: the frame is dropped
    // (a shared slot is left as it is). True when the lease was still
    // expecting the capture (now removed).
    static bool dropForStaleRevision(FramePipelineState& state, FrameSlotIndex slot,
        std::optional<FrameFence> readyFence, const CausalFrameCapture& capture, bool sharesSlot = false);

    static PlaybackTracePayload texturePublishedPayload(const TraceFacts& facts);
    static PlaybackTracePayload captureRejectedPayload(const CausalFrameCapture& capture);
};

} // namespace orvan
