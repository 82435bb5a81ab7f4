/*
 * Carries the presentation calls of playback components over to the main video view, which it does
 * not own. Every method first tests the guarded pointer, which turns null when the view is
 * destroyed, and only then forwards. With no view, queries answer with an empty value, false or 0,
 * and commands return without effect. No presentation state is kept here: it all belongs to the
 * view or to the view's frame pipeline.
 */
#include "Rendering/MPVRenderViewMainPresentation.hpp"

#include "Rendering/MPVFramePipeline.hpp"

namespace orvan {

MPVRenderViewMainPresentation::MPVRenderViewMainPresentation(MPVRenderView& view)
    : view_(&view)
{
}

FramePresentationTraceSnapshot MPVRenderViewMainPresentation::traceSnapshot() const
{
    return view_ ? view_->framePresentationTraceSnapshot() : FramePresentationTraceSnapshot {};
}

std::optional<FramePresentationHoldOwner> MPVRenderViewMainPresentation::presentationHoldOwner() const
{
    return view_ ? view_->framePresentationHoldOwner() : std::nullopt;
}

FramePresentationHold MPVRenderViewMainPresentation::holdPresentation(const FramePresentationHoldOwner& owner)
{
    return view_ ? view_->holdFramePresentation(owner) : FramePresentationHold {};
}

// Only an owner holding the SettledPause alternative is accepted. Any other kind gets nullopt, the
// same answer as a missing view, so a caller cannot tell the two cases apart from the result.
std::optional<FramePresentationHold> MPVRenderViewMainPresentation::holdSettledPausePresentation(
    const FramePresentationHoldOwner& owner, std::uint64_t expectedLatestSerial)
{
    const auto* settled = owner.get<FramePresentationHoldOwner::SettledPause>();
    if (!view_ || !settled) {
        return std::nullopt;
    }
    // Just the generation is passed on, since the view's method is by name and signature already
    // about settled pauses.
    return view_->holdSettledPausePresentation(settled->generation, expectedLatestSerial);
}

void MPVRenderViewMainPresentation::releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner,
    bool showLatest)
{
    if (view_) {
        view_->releaseFramePresentation(owner, showLatest);
    }
}

bool MPVRenderViewMainPresentation::revealPresentation(const FramePresentationHoldOwner& owner,
    std::uint64_t publicationSerial)
{
    return view_ && view_->revealFramePresentation(owner, publicationSerial);
}

// The one call that goes past the view to its pipeline, so two pointers can be null: the view and
// the pipeline it returns. Either gives 0, which is also the latest serial of a pipeline that has
// published nothing.
std::uint64_t MPVRenderViewMainPresentation::establishMovementPublicationBaseline(const TransportOperationToken& token)
{
    auto* pipeline = view_ ? view_->framePipeline() : nullptr;
    return pipeline ? pipeline->establishMovementPublicationBaseline(token) : 0;
}

void MPVRenderViewMainPresentation::publishCurrentFrame(const PositionPublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    if (view_) {
        view_->publishCurrentFrame(provenance, evidence);
    }
}

bool MPVRenderViewMainPresentation::acceptPositionPublication(const std::optional<FramePresentationHoldOwner>& owner,
    const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial)
{
    return view_ && view_->acceptPositionFrame(owner, provenance, publicationSerial);
}

void MPVRenderViewMainPresentation::discardFramePublication(std::uint64_t serial,
    const MPVDecoderFrameEvidence& evidence)
{
    if (view_) {
        view_->discardFramePublication(serial, evidence);
    }
}

void MPVRenderViewMainPresentation::discardPositionPublications(const PositionOperationToken& token)
{
    if (view_) {
        view_->discardPositionFrames(token);
    }
}

} // namespace orvan
