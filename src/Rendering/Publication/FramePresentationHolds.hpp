#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/FramePresentationTraceSnapshot.hpp"
#include "Playback/MainView/FramePresentationHold.hpp"
#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Rendering/Frames/DrawnStepPreview.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// Who decides the picture on screen while an operation runs, and which slot
// it shows. One owner at a time; the draw shows the held slot while there is
// one, and the render loop never writes the held, retained or step-rollback
// slot. Every function expects the caller to hold the pipeline's lock; the
// trace facts they return are recorded after it is released.
struct FramePresentationHolds {
    using Owner = FramePresentationHoldOwner;

    struct HoldOutcome {
        FramePresentationHold hold;
        // Nobody held before: the viewer's picture was frozen just now.
        bool transitioned = false;
    };
    // What "render.presentationReleased" reports.
    struct ReleaseFacts {
        bool showLatest = false;
        bool transitioned = false;
        std::optional<std::uint64_t> releasedHeldSerial {};
        std::optional<std::uint64_t> drawnSerial {};
        std::uint64_t latestSerial = 0;
        std::optional<std::uint64_t> acceptedSerial {}; // a reveal's
    };
    enum class RevealResult {
        refused, // another owner holds
        deferred, // no slot holds the publication (any more)
        revealed,
    };
    struct RevealOutcome {
        RevealResult result = RevealResult::refused;
        ReleaseFacts facts {};
    };

    // A refused owner (a media replacement holds) still gets the serials.
    static HoldOutcome hold(FramePipelineState& state, const Owner& owner);
    static bool transfer(FramePipelineState& state, const Owner& from, const Owner& to,
        std::optional<std::uint64_t> retaining);
    // Only when nobody holds and the newest publication is exactly the one
    // drawn on the main surface.
    static std::optional<FramePresentationHold> holdSettledPause(FramePipelineState& state, const Owner& owner,
        std::uint64_t expectedLatestSerial);
    static bool pin(FramePipelineState& state, const Owner& owner, std::uint64_t serial);
    static bool retain(FramePipelineState& state, const Owner& owner, std::uint64_t serial);
    static void discardRetained(FramePipelineState& state, const Owner& owner);
    static RevealOutcome reveal(FramePipelineState& state, const Owner& owner, std::uint64_t serial);
    // None when the hold refuses the requester.
    static std::optional<ReleaseFacts> release(FramePipelineState& state, const std::optional<Owner>& requester,
        bool showLatest);
    // True when the main surface must redraw to show the step's origin.
    static bool restoreStepOrigin(FramePipelineState& state);

    static std::optional<DrawnStepPreview> drawnStepPreview(const FramePipelineState& state);
    // The cached step picture on the main surface, whoever holds it, as
    // long as its slot still holds it.
    static std::optional<DrawnStepPreview> drawnCachedStepPicture(const FramePipelineState& state);
    // The drawn step preview becomes the step's picture for good: pinned,
    // with no origin left to roll back to, so that a release keeps it.
    static std::optional<DrawnStepPreview> keepDrawnStepPreview(FramePipelineState& state);
    // A step holds a cached picture of where it goes: the engine's frames
    // meanwhile are that picture or one the step's capture renders itself.
    static bool holdsCachedStepPreview(const FramePipelineState& state);
    static bool hasRetainedInitialPicture(const FramePipelineState& state);
    static FramePresentationTraceSnapshot traceSnapshot(const FramePipelineState& state);

    // The serial a slot holds; 0 when it holds no publication.
    static std::uint64_t serialIn(const FramePipelineState& state, FrameSlotIndex slot);

    static PlaybackTracePayload heldPayload(const HoldOutcome& outcome);
    static PlaybackTracePayload releasedPayload(const ReleaseFacts& facts);
};

} // namespace orvan
