/*
 * Gives tests a complete frame pipeline that they step by hand: a test adjusts the shared script,
 * makes a request, calls run, then reads the recorded callbacks or a copy of the state. The
 * pipeline takes ownership of the backend and the queue, while the fixture keeps the script by
 * shared pointer and the queue by raw pointer, so both stay within a test's reach. The callbacks
 * are installed before configure, so that whatever the first configuration publishes is recorded
 * too.
 */
#pragma once

#include "FramePipelineTestAccess.hpp"
#include "FramePipelineTestSupport.hpp"
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvan::test {

// A frame pipeline on the scripted backend and a manual render queue,
// enabled for one render context and decoder domain, with every callback
// recorded.
class FramePipelineFixture : public ::testing::Test {
protected:
    FramePipelineFixture()
    {
        auto ownedQueue = std::make_unique<ManualTaskQueue>(scheduler);
        // Taken before the move below empties ownedQueue. From then on the pipeline side owns the
        // queue, and this pointer must not outlive it.
        queue = ownedQueue.get();
        pipeline = MPVFramePipeline::create(std::make_unique<FakeFrameRenderBackend>(script), std::move(ownedQueue));
        pipeline->onFramePublished = [this](std::uint64_t serial, std::optional<TransportOperationToken>) {
            delivered.push_back(serial);
        };
        pipeline->onCaptureRejected = [this](const CausalFrameCapture& capture) { rejected.push_back(capture); };
        pipeline->onMediaLoadFrameCaptured = [this](std::optional<std::uint64_t> serial, const MediaSessionID&,
                                                 const MPVDecoderFrameEvidence&) { mediaLoadFrames.push_back(serial); };
        pipeline->onPositionFramePublished = [this](std::uint64_t serial, const PositionPublicationProvenance&,
                                                 const MPVDecoderFrameEvidence&) { positionFrames.push_back(serial); };
        pipeline->onAppDrivenMovementFramePublished = [this](std::uint64_t serial,
                                                          const AppDrivenMovementPublicationProvenance&,
                                                          const MPVDecoderFrameEvidence&) {
            movementFrames.push_back(serial);
        };
        pipeline->configure(true, context, { 1280, 720 }, domain, false);
        run();
    }

    // Lets the render queue and then the main thread catch up.
    void run()
    {
        // In the reverse order, callbacks that the queued work posts to the main event loop would
        // wait for the next call.
        queue->runAll();
        QCoreApplication::processEvents();
    }
    // One ordinary frame from the engine; returns the latest serial.
    std::uint64_t renderFrame()
    {
        pipeline->requestRender(context);
        run();
        // Read from the state and not from a callback, so a request that publishes nothing returns
        // the previous serial.
        return state().publicationSerial;
    }
    void drawMain(FrameSlotIndex slot)
    {
        // Goes through withState because state() hands out a copy, and a change to that would not
        // reach the pipeline. A slot without a serial is recorded as drawn with serial 0.
        FramePipelineTestAccess::withState(*pipeline, [slot](FramePipelineState& current) {
            current.drawnPresentation.record(FramePresentationSurface::main, slot,
                current.slot(slot).content.serial().value_or(0));
        });
    }
    FramePipelineState state() const
    {
        return pipeline->inspect([](const FramePipelineState& current) { return current; });
    }
    std::optional<FrameSlotIndex> slotOf(std::uint64_t serial) const
    {
        return pipeline->inspect([serial](const FramePipelineState& current) { return current.slotHolding(serial); });
    }

    // Declared ahead of pipeline so that it is destroyed later: the queue handed to the pipeline
    // was built on it.
    ManualScheduler scheduler;
    std::shared_ptr<FakeRenderScript> script = std::make_shared<FakeRenderScript>();
    ManualTaskQueue* queue = nullptr;
    std::shared_ptr<MPVDecoderExecutionDomain> domain = makeDomain();
    mpv_render_context* context = fakeRenderContext();
    std::shared_ptr<MPVFramePipeline> pipeline;
    std::vector<std::uint64_t> delivered;
    std::vector<CausalFrameCapture> rejected;
    // An entry is nullopt when the callback reported a capture without a serial.
    std::vector<std::optional<std::uint64_t>> mediaLoadFrames;
    std::vector<std::uint64_t> positionFrames;
    std::vector<std::uint64_t> movementFrames;
};

} // namespace orvan::test
