/*
 * Takes the outcome of a correcting seek and either completes the pause settlement with it or
 * hands over to retryCorrection, which seeks again or settles anew. The PauseOperationIdentity
 * passed along ties each outcome and retry to one pause, so late ones cannot touch a newer pause.
 * The two ownership functions describe the unfinished pause to the outside, with callbacks that
 * judge the resources at the time they are called.
 */
#include "Playback/Transport/StablePause/StablePauseTransition.hpp"

#include <utility>
#include <variant>

// Pause corrections: a pause that settled behind the furthest drawn playhead,
// or a logical pause that must land exactly on its position, is moved by an
// exact seek of the position operations and completed on the frame that seek
// published. And the transitions the stable pause reports as its own.
namespace orvan {

namespace {

using Reason = StablePlaybackAnchorSettlementReason;

bool isLogicalPause(const std::optional<StablePlaybackAnchorCoordinator::Pending>& pending)
{
    return pending && pending->reason == Reason::logicalPause;
}

// The same identity goes into the transition and its lifecycle, so both halves name one operation.
// The destination is fixed; callers choose source, owner, phase and the two callbacks.
PlaybackTransitionOwnership pausedAnchorOwnership(std::uint64_t identity, PlaybackTransitionEndpoint source,
    PlaybackTransitionOwner owner, PlaybackTransitionPhase phase, std::function<bool()> producersRemainCapable,
    std::function<void()> recover)
{
    return PlaybackTransitionOwnership {
        .transition = PlaybackTransition {
            .identity = identity,
            .operation = PlaybackTransitionOperation::transitionToStablePaused(),
            .destination = PlaybackTransitionDestination::pausedAnchor(),
        },
        .lifecycle = PlaybackTransitionObservation {
            .identity = identity,
            .source = std::move(source),
            .destination = PlaybackTransitionEndpoint::pausedAnchor(),
            .owner = owner,
            .phase = phase,
            .producersRemainCapable = std::move(producersRemainCapable),
            .recover = std::move(recover),
        },
    };
}

// The provider is asked again on every call of the returned function, so the answer follows
// resources that come and go. No provider, or no resources at the moment, counts as not capable.
std::function<bool()> whileResources(StablePauseTransition::ResourcesProvider resources,
    bool (*capable)(const PlaybackTransitionResources&))
{
    return [resources = std::move(resources), capable] {
        const auto current = resources ? resources() : std::nullopt;
        return current && capable(*current);
    };
}

bool canObserveAndPresent(const PlaybackTransitionResources& resources) { return resources.canObserveAndPresent(); }

} // namespace

void StablePauseTransition::correctionSettled(const PauseOperationIdentity& identity, const PositionOperationToken& child,
    double position, std::optional<std::uint64_t> publicationSerial)
{
    const auto host = host_.lock();
    const auto presentation = presentation_.lock();
    const auto childHold = FramePresentationHoldOwner::positionOperation(child);
    const bool logical = isLogicalPause(anchors_.pending());
    const auto generation = settlement_.activeGeneration();
    // The result counts only for the pause being settled now, and only if that pause wanted a
    // correction: a logical one, or a forward one in its correcting phase. A settlement generation
    // must be active as well, since the hold and the result below are filed under it.
    const bool current = host && presentation && settlementIdentity() == identity
        && (logical || (forwardProtection_ && forwardProtection_->isCorrecting()));
    if (!current || !generation) {
        // The pause it served is no longer being settled: only its picture
        // is given back.
        if (presentation) {
            presentation->releaseFramePresentation(childHold, false);
        }
        return;
    }
    // When this returns true the outcome has been dealt with, and committing below as well would
    // settle the pause a second time.
    if (reconcileForward(position, publicationSerial)) {
        return;
    }

    // The fallback 0 can reach the result only without video; with video a missing serial fails
    // the check below.
    std::uint64_t serial = publicationSerial.value_or(0);
    if (core_->state().hasVideo()) {
        // The corrected frame must be on screen, and for a logical pause
        // provably the one of its position, before the pause takes its hold.
        const bool verified = (!logical || provesLogicalPosition(identity, publicationSerial, *presentation))
            && publicationSerial && publicationSerial == presentation->traceSnapshot().drawnPublicationSerial
            && presentation->transferPresentation(childHold, FramePresentationHoldOwner::settledPause(*generation),
                std::nullopt);
        // The hold is transferred as the last condition, so a failed check leaves it with the
        // child operation. With serial 42 published but 40 still drawn, no transfer is tried and
        // the correction is retried.
        if (!verified) {
            retryCorrection(identity);
            return;
        }
    }

    // The result carries the position the seek reported, while the commit below may use another:
    // with 30.0 proposed and 29.97 reported, a logical pause commits 30.0 and the result keeps
    // 29.97.
    const Result result { *generation, position, serial, std::nullopt };
    presentationTarget_ = result;
    const auto& pending = anchors_.pending();
    // A logical pause keeps the very position it was shown at.
    const double committed = logical && pending->proposedPosition ? *pending->proposedPosition : position;
    host->commitAuthoritativePosition(committed, std::nullopt);
    completeOrdinarySettlement(result);
}

// Follows the publication serial back to the capture it came from and checks that capture's
// evidence. A missing link anywhere on that path is a plain no, which makes correctionSettled
// retry.
bool StablePauseTransition::provesLogicalPosition(const PauseOperationIdentity& identity,
    std::optional<std::uint64_t> publicationSerial, const MainViewPresentation& presentation) const
{
    const auto& pending = anchors_.pending();
    if (!publicationSerial || !pending || !pending->proposedPosition) {
        return false;
    }
    const auto origin = presentation.framePublicationOrigin(*publicationSerial);
    const auto* capture = origin ? origin->capture() : nullptr;
    // A frame captured for another media session proves nothing, even if its target happens to be
    // the same number.
    if (!capture || capture->provenance.mediaSessionID() != identity.transport.mediaSessionID()) {
        return false;
    }
    const auto& evidence = capture->evidence;
    // The target must equal the proposed position exactly, without tolerance: 30.04 does not prove
    // 30.0. The ticket is checked too, because evidence can be outdated by the time it is read.
    return evidence.accurate() && evidence.paused && evidence.target() == *pending->proposedPosition
        && evidence.ticket.isCurrent();
}

void StablePauseTransition::retryCorrection(const PauseOperationIdentity& identity)
{
    // Recovery callbacks keep an identity and may run long after the pause they were made for has
    // ended.
    if (settlementIdentity() != identity) {
        return;
    }
    const auto host = host_.lock();
    const auto& pending = anchors_.pending();
    // The target stays the proposed position, not where the failed seek landed, so repeated tries
    // cannot drift. No prepared evidence is passed, which makes this a fresh attempt.
    if (isLogicalPause(pending) && pending->proposedPosition) {
        const double target = *pending->proposedPosition;
        if (host) {
            host->beginCorrection(identity, target, std::nullopt);
        }
        return;
    }
    if (!forwardProtection_) {
        return;
    }
    if (const auto* correcting = std::get_if<ForwardPauseProtection::Correcting>(&forwardProtection_->phase())) {
        // Copied because correcting points into forwardProtection_, whose phase may change once a
        // settlement begins below.
        const double target = correcting->target;
        // correctionSettled drops a result that arrives without an active generation, so one must
        // exist before the seek starts.
        if (!settlement_.activeGeneration()) {
            beginOrdinarySettlement();
        }
        if (host) {
            host->beginCorrection(identity, target, std::nullopt);
        }
        return;
    }
    // Nothing was corrected yet: the pause is sampled and settled again.
    beginOrdinarySettlement();
    if (host) {
        setEnginePaused_(true);
    }
}

std::optional<PlaybackTransitionOwnership> StablePauseTransition::correctionTransitionOwnership(
    const std::function<std::optional<PauseOperationIdentity>()>& childIdentity,
    const std::function<PlaybackTransitionPhase()>& childPhase, ResourcesProvider resources)
{
    // A protected pause takes precedence; the child's identity is asked for only when there is
    // none.
    auto identity = protectedPauseIdentity();
    if (!identity && childIdentity) {
        identity = childIdentity();
    }
    if (!identity) {
        return std::nullopt;
    }
    // Built before resources is moved into the capability check below, since it needs its own
    // copy. It holds this object weakly, so a stored callback neither keeps it alive nor calls it
    // after its end.
    auto recover = [resources, weak = weak_from_this(), identity = *identity] {
        const auto current = resources ? resources() : std::nullopt;
        if (const auto self = weak.lock(); current && self) {
            self->retryCorrection(identity);
        }
    };
    return pausedAnchorOwnership(identity->anchorGeneration, PlaybackTransitionEndpoint::currentTransport(),
        PlaybackTransitionOwner::stablePause, childPhase ? childPhase() : PlaybackTransitionPhase::pauseEvidence(),
        whileResources(std::move(resources), canObserveAndPresent), std::move(recover));
}

std::optional<PlaybackTransitionOwnership> StablePauseTransition::settlementTransitionOwnership(
    const std::function<bool()>& transportIsPaused, ResourcesProvider resources,
    std::function<void()> recoverLatestTransport) const
{
    const auto& pending = anchors_.pending();
    // An active settlement is reported ahead of the bare pending anchor, because the pending
    // anchor exists in both cases and would otherwise hide it.
    if (pending && settlement_.activeGeneration()) {
        return pausedAnchorOwnership(pending->generation, PlaybackTransitionEndpoint::currentTransport(),
            PlaybackTransitionOwner::stablePause, PlaybackTransitionPhase::pauseEvidence(),
            whileResources(std::move(resources), canObserveAndPresent), std::move(recoverLatestTransport));
    }
    // For a media load, no video and no renderer is still capable, while video without a renderer
    // is not. The unary plus turns each lambda into the plain function pointer whileResources
    // takes.
    if (pending) {
        // A load's first picture needs the renderer; every other anchor only
        // needs the engine.
        const auto capable = pending->reason == Reason::mediaLoad
            ? +[](const PlaybackTransitionResources& r) { return !(r.hasVideo && !r.hasRenderer); }
            : +[](const PlaybackTransitionResources& r) { return r.hasEngine; };
        return pausedAnchorOwnership(pending->generation, PlaybackTransitionEndpoint::provisional(),
            PlaybackTransitionOwner::stableAnchor, PlaybackTransitionPhase::stableAnchor(),
            whileResources(std::move(resources), capable), std::move(recoverLatestTransport));
    }
    // With nothing pending there is no producer to wait for, so capability is a constant false and
    // only the recovery callback can move things on.
    if (transportIsPaused && transportIsPaused() && !anchors_.anchor()) {
        // Paused without any anchor, and nothing is settling one.
        return pausedAnchorOwnership(
            anchors_.generation(), PlaybackTransitionEndpoint::provisional(),
            PlaybackTransitionOwner::stableAnchor, PlaybackTransitionPhase::stableAnchor(), [] { return false; },
            std::move(recoverLatestTransport));
    }
    return std::nullopt;
}

} // namespace orvan
