// Causal frame captures: binding the next rendered frame to a decoder
// command, and taking or dropping the frame published for it.
#include "Rendering/Pipeline/MPVFramePipeline.hpp"

#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Rendering/Publication/CausalFrameCaptures.hpp"

namespace orvan {

// Installs causal captures in the shared state and later takes or drops the frame published for
// each. The two publish functions and the media load go through expectCapture, which installs and
// forces the render in one step under the lock, then submits the drain and wakes the loop after
// the lock is gone. The accept, pin, retain and discard functions change the same state in a short
// locked body and wake the render loop only after it. Media load acceptance takes the decoder
// domain's lock around the pipeline's, never the other way round.
bool MPVFramePipeline::expectCapture(const std::function<bool(FramePipelineState&)>& install)
{
    bool submit = false;
    {
        std::lock_guard guard(lock_);
        // A refused install returns before demand and force are set, so a capture that nobody
        // expects causes no render.
        if (!install(state_))
            return false;
        // Expecting and forcing under one lock: the next job carries the
        // capture and renders it even when the decoder reports nothing new.
        state_.renderDemand = true;
        state_.forceRender = true;
        submit = scheduleWorkerLocked();
    }
    // The drain is decided under the lock but submitted after the block has released it; when one
    // is already scheduled, that one picks up the new demand.
    if (submit)
        submitDrain();
    wakeRenderLoop(); // a publication the new capture replaced freed its slot
    return true;
}

void MPVFramePipeline::publishCurrentFrame(const PositionPublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    const auto causal = CausalFramePublicationProvenance::position(provenance);
    // The order matters: evidence that does not fit its provenance stops here and never reaches
    // the lock or forces a render. Both kinds of failure end in the same rejection below.
    const bool installed = CausalFrameCaptures::admits(provenance, evidence)
        && expectCapture([&](FramePipelineState& state) { return CausalFrameCaptures::install(state, causal, evidence); });
    // expectCapture has returned by now, so the lock is free, as rejectCapture requires.
    if (!installed)
        rejectCapture({ causal, evidence });
}

void MPVFramePipeline::publishAppDrivenMovementFrame(const AppDrivenMovementPublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    const auto causal = CausalFramePublicationProvenance::appDrivenMovement(provenance);
    const bool installed = CausalFrameCaptures::admits(provenance, evidence)
        && expectCapture([&](FramePipelineState& state) { return CausalFrameCaptures::install(state, causal, evidence); });
    if (!installed)
        rejectCapture({ causal, evidence });
}

void MPVFramePipeline::captureMediaLoadFrame(const MediaSessionID& id, const MPVDecoderFrameEvidence& evidence)
{
    // The result is dropped on purpose: unlike the two publish functions, a refusal here does not
    // go on to rejectCapture.
    expectCapture([&](FramePipelineState& state) { return CausalFrameCaptures::installMediaLoad(state, id, evidence); });
}

// Accepts without waking the render loop, so that acceptMediaLoadFrame can call it inside the
// domain's lock and leave the wake-up until that lock is released.
bool MPVFramePipeline::acceptCausalPublicationQuietly(const std::optional<FramePresentationHoldOwner>& owner,
    const CausalFramePublicationProvenance& provenance,
    std::uint64_t publicationSerial)
{
    return withState([&](FramePipelineState& state) {
        return CausalFrameCaptures::accept(state, owner, provenance, publicationSerial);
    });
}

bool MPVFramePipeline::acceptCausalPublication(const std::optional<FramePresentationHoldOwner>& owner,
    const CausalFramePublicationProvenance& provenance,
    std::uint64_t publicationSerial)
{
    const bool accepted = acceptCausalPublicationQuietly(owner, provenance, publicationSerial);
    if (accepted)
        wakeRenderLoop();
    return accepted;
}

bool MPVFramePipeline::acceptMediaLoadFrame(const MediaSessionID& id, std::uint64_t publicationSerial,
    const FramePresentationHoldOwner& owner,
    const MPVDecoderFrameEvidence& evidence)
{
    const auto& domain = evidence.ticket.domain();
    if (!domain)
        return false;
    // The result is empty when the ticket is no longer current and the body did not run, and false
    // when the body ran but the acceptance was refused. value_or(false) treats both as a refusal.
    const auto accepted = domain->withCurrent(evidence.ticket, [&] {
        return acceptCausalPublicationQuietly(owner, CausalFramePublicationProvenance::mediaLoad(id), publicationSerial);
    });
    if (!accepted.value_or(false))
        return false;
    wakeRenderLoop();
    return true;
}

bool MPVFramePipeline::pinAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
    const AppDrivenMovementPublicationProvenance& provenance,
    std::uint64_t publicationSerial)
{
    const bool pinned = withState([&](FramePipelineState& state) {
        return CausalFrameCaptures::pin(state, owner, CausalFramePublicationProvenance::appDrivenMovement(provenance),
            publicationSerial);
    });
    // Only a successful pin wakes the loop, unlike the retain functions below, which wake it
    // either way.
    if (pinned)
        wakeRenderLoop();
    return pinned;
}

bool MPVFramePipeline::retainAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
    const AppDrivenMovementPublicationProvenance& provenance,
    std::uint64_t publicationSerial)
{
    const bool retained = withState([&](FramePipelineState& state) {
        return CausalFrameCaptures::retain(state, owner,
            CausalFramePublicationProvenance::appDrivenMovement(provenance),
            publicationSerial);
    });
    // A refused retain may still have consumed the publication.
    wakeRenderLoop();
    return retained;
}

bool MPVFramePipeline::retainPositionPublication(const FramePresentationHoldOwner& owner,
    const PositionPublicationProvenance& provenance,
    std::uint64_t publicationSerial)
{
    const bool retained = withState([&](FramePipelineState& state) {
        return CausalFrameCaptures::retain(state, owner, CausalFramePublicationProvenance::position(provenance),
            publicationSerial);
    });
    wakeRenderLoop();
    return retained;
}

void MPVFramePipeline::discardApplicationDrivenPublication(const PreviewOperationToken& request)
{
    // The discard reports nothing back, so the loop is woken whether or not a frame was dropped; a
    // needless wake-up costs one more look for a slot.
    withState([&](FramePipelineState& state) { CausalFrameCaptures::discard(state, request); });
    wakeRenderLoop();
}

void MPVFramePipeline::discardPositionPublications(const PositionOperationToken& token)
{
    withState([&](FramePipelineState& state) { CausalFrameCaptures::discard(state, token); });
    wakeRenderLoop();
}

void MPVFramePipeline::discardFramePublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence)
{
    // Goes straight to the lease and names the publication by serial and evidence instead of by an
    // operation's token.
    withState([&](FramePipelineState& state) { state.causalPublicationLease.discardPublication(serial, evidence); });
    wakeRenderLoop();
}

} // namespace orvan
