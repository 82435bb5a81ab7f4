/*
 * Passes presentation calls on to one render view and gives back a neutral result once that view
 * is null. The methods test view_ before they use it, and apart from that pointer the code here
 * keeps no state, so holds, publications and scrub targets live in the view or its frame pipeline.
 * Most calls go to a view method, often under a slightly different name, while three reach through
 * the view to its pipeline and so need a second null check. Owners, tokens and serials travel
 * unchanged, which leaves the matching of a call to its hold to the receiver.
 */
#include "Rendering/Views/MPVRenderViewMainPresentation.hpp"

#include "Rendering/Pipeline/MPVFramePipeline.hpp"

namespace orvan {

// Taking a reference means view_ starts out non-null, so the null branches in the methods below
// matter only if it becomes null later.
MPVRenderViewMainPresentation::MPVRenderViewMainPresentation(MPVRenderView& view)
    : view_(&view)
{
}

FramePresentationTraceSnapshot MPVRenderViewMainPresentation::traceSnapshot() const
{
    return view_ ? view_->framePresentationTraceSnapshot() : FramePresentationTraceSnapshot {};
}

// An empty result has two readings: the view is null, or the view itself reported no owner.
std::optional<FramePresentationHoldOwner> MPVRenderViewMainPresentation::presentationHoldOwner() const
{
    return view_ ? view_->framePresentationHoldOwner() : std::nullopt;
}

// With a null view the caller gets a default-constructed hold, since the return type has no
// separate way to say that the view was never asked.
FramePresentationHold MPVRenderViewMainPresentation::holdPresentation(const FramePresentationHoldOwner& owner)
{
    return view_ ? view_->holdFramePresentation(owner) : FramePresentationHold {};
}

std::optional<FramePresentationHold> MPVRenderViewMainPresentation::holdSettledPausePresentation(
    const FramePresentationHoldOwner& owner, std::uint64_t expectedLatestSerial)
{
    // get yields null when the owner is of another kind than SettledPause, so this lookup doubles
    // as the check on the owner.
    const auto* settled = owner.get<FramePresentationHoldOwner::SettledPause>();
    if (!view_ || !settled) {
        return std::nullopt;
    }
    // Only the generation goes on, because the view's method is specific to settled pauses; the
    // owner kind has been established above and would be lost information if that check were
    // dropped.
    return view_->holdSettledPausePresentation(settled->generation, expectedLatestSerial);
}

// The owner is optional and an empty one is handed on as it is, so what it means to release
// without an owner is decided in the view.
void MPVRenderViewMainPresentation::releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner,
    bool showLatest)
{
    if (view_) {
        view_->releaseFramePresentation(owner, showLatest);
    }
}

// The && stops before the call when view_ is null, so false covers both a null view and a false
// answer from it. The other bool methods here work the same way.
bool MPVRenderViewMainPresentation::revealPresentation(const FramePresentationHoldOwner& owner,
    std::uint64_t publicationSerial)
{
    return view_ && view_->revealFramePresentation(owner, publicationSerial);
}

// Goes to the pipeline rather than to a view method. Either the view or its pipeline may be null,
// and both cases give 0, so a caller cannot tell them apart by the result.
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

// The owner may be empty here, unlike in retainPositionPublication, which requires one along with
// the same provenance and serial.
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

// The optional serial is forwarded even when empty; putting 0 in its place would turn "no serial
// given" into a real value.
bool MPVRenderViewMainPresentation::transferPresentation(const FramePresentationHoldOwner& from,
    const FramePresentationHoldOwner& to, std::optional<std::uint64_t> retaining)
{
    return view_ && view_->transferFramePresentation(from, to, retaining);
}

bool MPVRenderViewMainPresentation::pinPresentation(const FramePresentationHoldOwner& owner,
    std::uint64_t publicationSerial)
{
    return view_ && view_->pinFramePresentation(owner, publicationSerial);
}

bool MPVRenderViewMainPresentation::retainPresentation(const FramePresentationHoldOwner& owner,
    std::uint64_t publicationSerial)
{
    return view_ && view_->retainFramePresentation(owner, publicationSerial);
}

bool MPVRenderViewMainPresentation::retainPositionPublication(const FramePresentationHoldOwner& owner,
    const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial)
{
    return view_ && view_->retainPositionFrame(owner, provenance, publicationSerial);
}

void MPVRenderViewMainPresentation::discardRetainedPresentation(const FramePresentationHoldOwner& owner)
{
    if (view_) {
        view_->discardRetainedFramePresentation(owner);
    }
}

bool MPVRenderViewMainPresentation::followHeldPictureRedraws(const FramePresentationHoldOwner& owner)
{
    return view_ && view_->followHeldPictureRedraws(owner);
}

// Both the serial and the session are optional filters for the pipeline to interpret. A null view,
// a null pipeline and a pipeline without an answer all come back as nullopt, never as position
// 0.0, which could be mistaken for the start of the media.
std::optional<double> MPVRenderViewMainPresentation::sampledPosition(std::optional<std::uint64_t> serial,
    const std::optional<MediaSessionID>& mediaSessionID) const
{
    const auto* pipeline = view_ ? view_->framePipeline() : nullptr;
    return pipeline ? pipeline->sampledPosition(serial, mediaSessionID) : std::nullopt;
}

std::optional<FramePublicationOrigin> MPVRenderViewMainPresentation::framePublicationOrigin(std::uint64_t serial) const
{
    const auto* pipeline = view_ ? view_->framePipeline() : nullptr;
    return pipeline ? pipeline->framePublicationOrigin(serial) : std::nullopt;
}

void MPVRenderViewMainPresentation::publishAppDrivenMovementFrame(
    const AppDrivenMovementPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    if (view_) {
        view_->publishAppDrivenMovementFrame(provenance, evidence);
    }
}

bool MPVRenderViewMainPresentation::pinAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
    const AppDrivenMovementPublicationProvenance& provenance, std::uint64_t publicationSerial)
{
    return view_ && view_->pinAppDrivenMovementFrame(owner, provenance, publicationSerial);
}

bool MPVRenderViewMainPresentation::retainAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
    const AppDrivenMovementPublicationProvenance& provenance, std::uint64_t publicationSerial)
{
    return view_ && view_->retainAppDrivenMovementFrame(owner, provenance, publicationSerial);
}

// Identified by the preview request's token alone, with no serial or evidence, unlike
// discardFramePublication.
void MPVRenderViewMainPresentation::discardApplicationDrivenPublication(const PreviewOperationToken& request)
{
    if (view_) {
        view_->discardAppDrivenMovementFrame(request);
    }
}

CachedScrubPreviewResult MPVRenderViewMainPresentation::previewCachedScrubFrame(const FramePresentationHoldOwner& owner,
    double target, double frameInterval, double prefetchLead, std::optional<double> orderedFrom,
    bool allowsPartialCoverage, bool refresh)
{
    if (!view_) {
        // A null view counts as a cache miss, so callers need no separate case for it.
        return CachedScrubPreviewResult::miss();
    }
    return view_->previewCachedScrubFrame(owner, target, frameInterval, prefetchLead, orderedFrom,
        allowsPartialCoverage, refresh);
}

void MPVRenderViewMainPresentation::cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner)
{
    if (view_) {
        view_->cancelCachedScrubPrefetch(owner);
    }
}

// Five doubles follow one another, so swapped arguments still compile; keep their order the same
// in the declaration, here and in the call below.
void MPVRenderViewMainPresentation::updateScrubDecodeTarget(const FramePresentationHoldOwner& owner,
    double runningTarget, double target, double displayed, double frameInterval, double pixelTolerance,
    bool allowsRestart)
{
    if (view_) {
        view_->updateScrubDecodeTarget(owner, runningTarget, target, displayed, frameInterval, pixelTolerance,
            allowsRestart);
    }
}

// Takes no running target and no restart flag, so its doubles start at target, one place earlier
// than in updateScrubDecodeTarget.
void MPVRenderViewMainPresentation::planScrubDecode(const FramePresentationHoldOwner& owner, double target,
    double displayed, double frameInterval, double pixelTolerance)
{
    if (view_) {
        view_->planScrubDecode(owner, target, displayed, frameInterval, pixelTolerance);
    }
}

std::optional<double> MPVRenderViewMainPresentation::consumeScrubDecodeKeyframe(
    const FramePresentationHoldOwner& owner, double target)
{
    return view_ ? view_->consumeScrubDecodeKeyframe(owner, target) : std::nullopt;
}

std::optional<ScrubGOPRetirement> MPVRenderViewMainPresentation::consumeScrubGOPRetirement(
    const FramePresentationHoldOwner& owner, double target)
{
    return view_ ? view_->consumeScrubGOPRetirement(owner, target) : std::nullopt;
}

// Keyed by a position operation's token, where the neighbouring scrub calls are keyed by the
// hold's owner.
bool MPVRenderViewMainPresentation::offerScrubRelease(const PositionOperationToken& token, double runningTarget,
    double target)
{
    return view_ && view_->offerScrubRelease(token, runningTarget, target);
}

void MPVRenderViewMainPresentation::clearScrubDecodeTarget(const FramePresentationHoldOwner& owner)
{
    if (view_) {
        view_->clearScrubDecodeTarget(owner);
    }
}

} // namespace orvan
