#pragma once

#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Rendering/Frames/CausalFramePublicationLease.hpp"
#include "Rendering/Frames/Holds/FramePresentationDrawState.hpp"
#include "Rendering/Frames/Holds/FramePresentationHoldLifecycle.hpp"
#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"
#include "Rendering/Frames/Slots/FrameSlot.hpp"
#include "Rendering/Frames/Slots/FrameSlotIndex.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

struct mpv_render_context;

namespace orvan {

class MPVDecoderExecutionDomain;

// Everything of a frame pipeline that the render queue and the main thread
// share, guarded as a whole by the pipeline's one lock. A plain value, so
// the rules that act on it (reservation, publication, delivery, sampled
// positions, captures, holds) are tested without threads or OpenGL.
struct FramePipelineState {
    static constexpr std::size_t slotCount = 5;

    // Fixed at construction. (Not "slots", which Qt reserves as a keyword.)
    std::array<FrameSlot, slotCount> frameSlots {};
    // The slot held before a native-step preview replaced it.
    std::optional<FrameSlotIndex> stepRollbackSlot {};
    FrameRenderConfiguration configuration {};
    // The largest extended-range potential among all screens; 1 is none.
    double maximumScreenPotential = 1.0;
    mpv_render_context* activeContext = nullptr;
    bool renderDemand = false;
    bool forceRender = false;
    // A drain of the render loop is queued, waiting to retry, or running.
    bool workerScheduled = false;
    std::optional<FrameSlotIndex> publishedSlot {};
    FramePresentationDrawState drawnPresentation {};
    std::optional<FrameSlotIndex> heldPresentationSlot {};
    std::optional<FrameSlotIndex> retainedPresentationSlot {};
    CausalFramePublicationLease causalPublicationLease {};
    FramePresentationHoldLifecycle presentationHold {};
    // The latest serial handed out; 0 before the first publication.
    std::uint64_t publicationSerial = 0;
    // Compared by object identity only.
    std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution {};
    std::optional<TransportOperationToken> movementToken {};
    std::map<std::uint64_t, double> sampledPositions {};
    // A presentation delivery is queued on the main thread.
    bool presentationPending = false;
    // The engine's last rendered picture, while it is the publication of a
    // slot: what a render now would draw again if the engine reports
    // nothing new, as long as nothing the render depends on has changed.
    struct EngineRender {
        FrameSlotIndex slot = 0;
        std::uint64_t serial = 0;
        mpv_render_context* context = nullptr;
        std::uint64_t generation = 0;
        FrameRenderSize size {};
        double screenPotential = 1.0;
        bool operator==(const EngineRender&) const = default;
    };
    std::optional<EngineRender> lastEngineRender {};
    // The serial of a step's cached picture that the engine was found
    // standing on: the engine's next redraw is that picture again.
    std::optional<std::uint64_t> engineStandIn {};

    bool isValidSlot(FrameSlotIndex index) const { return index >= 0 && index < static_cast<FrameSlotIndex>(slotCount); }
    FrameSlot& slot(FrameSlotIndex index) { return frameSlots[static_cast<std::size_t>(index)]; }
    const FrameSlot& slot(FrameSlotIndex index) const { return frameSlots[static_cast<std::size_t>(index)]; }
    // The first slot, in index order, whose content is the publication with
    // this serial.
    std::optional<FrameSlotIndex> slotHolding(std::uint64_t serial) const;
    // The content the publication with this serial has: a slot's, or that
    // of a causal publication still sharing the slot of an earlier one.
    std::optional<FrameSlotContent> publicationContent(std::uint64_t serial) const;
    // The slot of the publication with this serial, for a caller about to
    // show, pin or keep it: a causal publication sharing a slot takes the
    // slot over first (the earlier publication ends there).
    std::optional<FrameSlotIndex> takeSlotHolding(std::uint64_t serial);
};

} // namespace orvan
