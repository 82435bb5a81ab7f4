// Publication of rendered frames and their delivery to the main thread.
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Publication/FramePresentationDelivery.hpp"
#include "Rendering/Publication/FramePublication.hpp"

namespace orvan {

// A job with a capture is published only while its ticket is current; otherwise its slot is
// dropped and the requester told. A job without one skips the check.
void MPVFramePipeline::publish(FrameSlotIndex slot, std::optional<FrameFence> readyFence, const RenderJob& job,
    FramePublicationUpdate update, bool sharesSlot)
{
    if (!job.causalCapture) {
        // Without a capture the slot is published as unshared, whatever the caller passed for
        // sharesSlot.
        publishCurrent(slot, readyFence, job, update, false);
        return;
    }
    // The revision check and the lease publication happen under the decoder
    // domain's lock, so no decoder command can slip in between.
    const auto& capture = *job.causalCapture;
    const auto& ticket = capture.evidence.ticket;
    // A ticket without a domain counts as stale. The pipeline's lock is taken inside the domain's
    // lock here, so code that already holds the pipeline's lock must not ask for the domain's, or
    // the two could deadlock.
    const bool current = ticket.domain()
        && ticket.domain()->withCurrent(ticket, [&] { publishCurrent(slot, readyFence, job, update, sharesSlot); });
    if (current)
        return;
    // The state says whether it dropped a capture that was still expected; if not, no rejection is
    // reported.
    const bool expected = withState([&](FramePipelineState& state) {
        return FramePublication::dropForStaleRevision(state, slot, readyFence, capture, sharesSlot);
    });
    if (expected)
        rejectCapture(capture);
}

// The state changes under the lock and returns an outcome; what the outcome asks for is posted to
// the main thread after the lock is released. For a capture, publish still holds the decoder
// domain's lock around all of this.
void MPVFramePipeline::publishCurrent(FrameSlotIndex slot, std::optional<FrameFence> readyFence, const RenderJob& job,
    FramePublicationUpdate update, bool sharesSlot)
{
    auto& trace = PlaybackTrace::shared();
    // Read before the lock so that the state step knows whether to gather trace data; it is asked
    // again before recording, since tracing may have been switched off meanwhile.
    const bool traceWish = trace.isEnabled();
    const auto outcome = withState([&](FramePipelineState& state) {
        auto published = FramePublication::publishCurrent(state, slot, readyFence, job, update, traceWish, sharesSlot);
        // Recorded before the lock lets a draw select the frame, so that no
        // trace shows the draw of a publication ahead of the publication.
        if (published.trace && trace.isEnabled()) {
            trace.record(PlaybackTraceCategory::render, "render.texturePublished",
                PlaybackTraceEvent { .generationID = published.trace->generation,
                    .publicationSerial = published.trace->serial,
                    .payload = FramePublication::texturePublishedPayload(*published.trace) });
        }
        return published;
    });
    if (outcome.rejectedCapture)
        rejectCapture(*outcome.rejectedCapture);
    if (outcome.announcement) {
        const auto& announcement = *outcome.announcement;
        announceLeasedFrame(announcement.serial, announcement.provenance, announcement.evidence);
    }
    if (outcome.deliveryPlanned)
        schedulePresentationDelivery();
}

// Tells the requester that its frame is waiting, through the one callback that fits the kind of
// provenance. The arguments are copied into the task because it can outlive the render job, and
// the weak reference lets a destroyed pipeline drop the message.
void MPVFramePipeline::announceLeasedFrame(std::uint64_t serial, const CausalFramePublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    MainThread::post([weak = weak_from_this(), serial, provenance, evidence] {
        auto pipeline = weak.lock();
        if (!pipeline)
            return;
        if (const auto* position = provenance.positionProvenance()) {
            // Calling a local copy keeps the running handler alive even if it replaces or clears
            // the pipeline's callback. The other callbacks here follow the same rule.
            if (auto callback = pipeline->onPositionFramePublished)
                callback(serial, *position, evidence);
        } else if (const auto* movement = provenance.appDrivenMovementProvenance()) {
            if (auto callback = pipeline->onAppDrivenMovementFramePublished)
                callback(serial, *movement, evidence);
        } else if (const auto* media = provenance.mediaLoadID()) {
            if (auto callback = pipeline->onMediaLoadFrameCaptured)
                callback(serial, *media, evidence);
        }
    });
}

void MPVFramePipeline::rejectCapture(const CausalFrameCapture& capture)
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.captureEvidenceRejected", [&capture] {
        return PlaybackTraceEvent { .requestedPosition = capture.evidence.target(),
            .payload = FramePublication::captureRejectedPayload(capture) };
    });
    // The capture is copied, since the job that owns it may be gone when the main thread gets to
    // the task.
    MainThread::post([weak = weak_from_this(), capture] {
        auto pipeline = weak.lock();
        if (!pipeline)
            return;
        if (auto callback = pipeline->onCaptureRejected)
            callback(capture);
    });
}

// Called by render after a failed pass, once the slot is vacated. A job without a capture has no
// requester to tell.
void MPVFramePipeline::failCapture(const RenderJob& job)
{
    if (!job.causalCapture)
        return;
    const auto& capture = *job.causalCapture;
    // Only a capture the lease actually gives up here is reported, so one that was replaced or
    // discarded meanwhile ends silently.
    const bool rejected = withState([&capture](FramePipelineState& state) {
        return state.causalPublicationLease.reject(capture);
    });
    if (!rejected)
        return;
    if (!job.carriesMediaLoadCapture()) {
        rejectCapture(capture);
        return;
    }
    // A failed media load is reported through its usual callback with an empty serial, so its
    // requester hears of success and failure in one place.
    MainThread::post([weak = weak_from_this(), id = *capture.provenance.mediaLoadID(), evidence = capture.evidence] {
        auto pipeline = weak.lock();
        if (!pipeline)
            return;
        if (auto callback = pipeline->onMediaLoadFrameCaptured)
            callback(std::nullopt, id, evidence);
    });
}

void MPVFramePipeline::schedulePresentationDelivery()
{
    MainThread::post([weak = weak_from_this()] {
        if (auto pipeline = weak.lock())
            pipeline->deliverPresentation();
    });
}

// One round of delivery on the main thread: begin picks the announcement under the lock, the
// callback runs without the lock so that it may call back into the pipeline, and finish closes the
// round.
void MPVFramePipeline::deliverPresentation()
{
    const auto announcement = withState([](FramePipelineState& state) { return FramePresentationDelivery::begin(state); });
    // With nothing to announce the round ends here, and finish is not called.
    if (!announcement)
        return;
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "render.mainPublicationCallback", [&announcement] {
        return PlaybackTraceEvent { .publicationSerial = announcement->serial };
    });
    if (auto callback = onFramePublished)
        callback(announcement->serial, announcement->movementToken);
    // The state is told which serial was delivered and decides whether another round is needed.
    // That round is posted instead of looped, so other main-thread work can run in between.
    const bool again = withState([serial = announcement->serial](FramePipelineState& state) {
        return FramePresentationDelivery::finish(state, serial);
    });
    if (again)
        schedulePresentationDelivery();
}

// Binds the following publications to the token and returns the serial from which the caller can
// tell them from earlier ones.
std::uint64_t MPVFramePipeline::establishMovementPublicationBaseline(const TransportOperationToken& token)
{
    bool submit = false;
    std::uint64_t baseline = 0;
    {
        // Token, invalidation and baseline share one lock, so no publication can slip in between
        // them and be counted on the wrong side.
        std::lock_guard guard(lock_);
        state_.movementToken = token;
        state_.configuration.invalidatePublications();
        state_.renderDemand = true;
        // Without force, renderReserved would give up a pass for which the engine has no new
        // frame, and a paused player could leave the token without a picture.
        state_.forceRender = true;
        submit = scheduleWorkerLocked();
        baseline = state_.publicationSerial;
    }
    // The worker is claimed under the lock, but the drain is submitted only after its release.
    if (submit)
        submitDrain();
    return baseline;
}

} // namespace orvan
