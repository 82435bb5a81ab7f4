/*
 * Replaces the OpenGL and libmpv side of the pipeline with a backend that draws nothing: it
 * answers from a script and notes the calls tests ask about. A test writes the answers into the
 * script before the pipeline runs and reads the counters and lists afterwards. The free functions
 * build sessions, evidence, provenances and captures from small numbers, so that equal arguments
 * on the same unchanged domain give equal values, NaN aside.
 */
#pragma once

#include "ManualScheduler.hpp"
#include "ManualTaskQueue.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Rendering/Frames/Render/FrameRenderBackend.hpp"
#include "Rendering/Frames/Render/FrameRenderQueue.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvan::test {

// Scripted OpenGL and render-API side. State lives in a shared record so a
// test keeps seeing it after the pipeline has taken the backend.
struct FakeRenderScript {
    // The answers in this first group are not used up by a call: they hold until the test changes
    // them.
    bool newFrame = true;
    std::optional<std::uint64_t> nextFrameFlags = 1; // present
    std::int32_t renderResult = 0;
    // When false, allocate leaves the slot with an empty size.
    bool allocationSucceeds = true;
    bool createsObjects = true;
    bool floatFrames = false;
    float peakNits = 0;

    int frameUpdates = 0;
    // The render context of each frame update taken.
    std::vector<mpv_render_context*> updatedContexts;
    int renders = 0;
    int framesTakenWithoutRendering = 0;
    int finishes = 0;
    std::vector<FrameSlotStorage> allocations;
    std::vector<FrameFence> deletedFences;
    std::vector<FrameFence> gpuWaits;
    // Counts up with each fence, so every handle is distinct and none is null.
    std::uintptr_t nextFence = 0x1000;
};

class FakeFrameRenderBackend final : public FrameRenderBackend {
public:
    explicit FakeFrameRenderBackend(std::shared_ptr<FakeRenderScript> script)
        : script_(std::move(script))
    {
    }

    bool makeCurrent() override { return true; }
    void clearCurrent() override { }
    bool takeFrameUpdate(mpv_render_context* context) override
    {
        ++script_->frameUpdates;
        // Noted even when no new frame is reported, so a test can also see updates that led to
        // nothing.
        script_->updatedContexts.push_back(context);
        return script_->newFrame;
    }
    bool supportsFloatFrames(mpv_render_context*) override { return script_->floatFrames; }
    std::optional<std::uint64_t> nextFrameFlags(mpv_render_context*) override { return script_->nextFrameFlags; }
    void deleteFence(FrameFence fence) override { script_->deletedFences.push_back(fence); }
    void waitOnGPU(FrameFence fence) override { script_->gpuWaits.push_back(fence); }
    void allocate(FrameSlot& slot, FrameRenderSize size, FrameSlotStorage storage) override
    {
        script_->allocations.push_back(storage);
        if (script_->createsObjects) {
            // Names already present are kept, as when a slot is allocated again. Every slot gets
            // the same 10 and 20, so these numbers cannot tell slots apart.
            slot.framebuffer = slot.framebuffer ? slot.framebuffer : 10;
            slot.texture = slot.texture ? slot.texture : 20;
        }
        slot.storage = storage;
        // An empty size is the mark of a failed allocation, while the storage is recorded either
        // way.
        slot.size = script_->allocationSucceeds ? size : FrameRenderSize {};
    }
    FrameRenderOutcome renderPicture(mpv_render_context*, const FrameSlot&, FrameRenderSize) override
    {
        ++script_->renders;
        return { script_->renderResult, script_->peakNits };
    }
    bool takeFrameWithoutRendering(mpv_render_context*) override
    {
        ++script_->framesTakenWithoutRendering;
        return true;
    }
    // The handle is a bare number in pointer form, good for comparing and not for dereferencing.
    FrameFence fenceAndFlush() override { return reinterpret_cast<FrameFence>(script_->nextFence++); }
    void finish() override { ++script_->finishes; }
    void deleteSlotObjects(FrameSlot& slot) override
    {
        // Zeroed names make the next allocate assign fresh ones.
        slot.framebuffer = 0;
        slot.texture = 0;
    }

private:
    std::shared_ptr<FakeRenderScript> script_;
};

// The result points at no real context and may only be passed along and compared. Another value
// stands for a second context.
inline mpv_render_context* fakeRenderContext(std::uintptr_t value = 0x7001)
{
    return reinterpret_cast<mpv_render_context*>(value);
}

inline MediaSessionID mediaSession(std::uint8_t seed)
{
    // Only the first byte varies, so the same seed gives an equal session and different seeds give
    // different ones.
    Uuid::Bytes bytes {};
    bytes[0] = seed;
    return MediaSessionID(Uuid(bytes));
}

// The ticket takes the domain's revision at the moment of the call, so evidence made before and
// after an invalidate differs even for the same target. Without a settled position the seek counts
// as landing on its target: target 2 settles at 2.
inline MPVDecoderFrameEvidence seekEvidence(const std::shared_ptr<MPVDecoderExecutionDomain>& domain, double target,
    std::optional<double> settled = std::nullopt, std::uint64_t commandID = 7)
{
    return MPVDecoderFrameEvidence { .ticket = MPVDecoderTicket(domain, domain->observationRevision()),
        .commandID = commandID,
        .command = MPVDecoderFrameEvidence::Seek { target, true },
        .paused = true,
        .settledEnginePosition = settled ? settled : std::optional<double>(target) };
}

// The step's own position lies 0.04 below the settled one, so settling at 2 means a step from
// 1.96.
inline MPVDecoderFrameEvidence stepEvidence(const std::shared_ptr<MPVDecoderExecutionDomain>& domain, double settled)
{
    return MPVDecoderFrameEvidence { .ticket = MPVDecoderTicket(domain, domain->observationRevision()),
        .commandID = 3,
        .command = MPVDecoderFrameEvidence::NativeFrameStep { settled - 0.04,
            KeyboardNavigationDirection::forward },
        .paused = true,
        .settledEnginePosition = settled };
}

inline MPVDecoderFrameEvidence loadEvidence(const std::shared_ptr<MPVDecoderExecutionDomain>& domain, double settled)
{
    return MPVDecoderFrameEvidence { .ticket = MPVDecoderTicket(domain, domain->observationRevision()),
        .commandID = 0,
        .command = MPVDecoderFrameEvidence::MediaLoad { "auto-safe", 1.0 },
        .paused = true,
        .settledEnginePosition = settled };
}

// Always uses session 1, the default session of transportToken too.
inline PositionPublicationProvenance positionProvenance(double target,
    PositionPublicationStage stage = PositionPublicationStage::exact,
    std::optional<Uuid> attempt = std::nullopt,
    std::uint64_t generation = 1)
{
    return { PositionOperationToken(mediaSession(1), PositionOperationGeneration(generation)), target, stage, attempt };
}

// The target goes into both the provenance and the evidence, so the two halves agree.
inline CausalFrameCapture positionCapture(const std::shared_ptr<MPVDecoderExecutionDomain>& domain, double target)
{
    return { CausalFramePublicationProvenance::position(positionProvenance(target)), seekEvidence(domain, target) };
}

inline CausalFrameCapture mediaLoadCapture(const std::shared_ptr<MPVDecoderExecutionDomain>& domain, double settled)
{
    return { CausalFramePublicationProvenance::mediaLoad(mediaSession(1)), loadEvidence(domain, settled) };
}

// Each call makes a separate domain, so evidence from two calls does not match. A test that needs
// matching evidence must share one domain.
inline std::shared_ptr<MPVDecoderExecutionDomain> makeDomain()
{
    return MPVDecoderExecutionDomain::create([](mpv_handle*) {});
}

inline TransportOperationToken transportToken(std::uint64_t generation, std::uint8_t session = 1)
{
    return TransportOperationToken(mediaSession(session), TransportGeneration(generation));
}

} // namespace orvan::test
