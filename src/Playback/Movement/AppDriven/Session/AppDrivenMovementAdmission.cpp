/*
 * Frames reach the session along two paths: observeFrame judges those a forward slice plays by
 * itself, while appDrivenMovementFramePublished takes the captures of backward and decoded
 * requests, ends the request in flight and starts the next. Both ask the session's presentation
 * for a disposition and then the main view to pin or retain the frame; didPin and didRetain follow
 * only when the view agreed, so the two sides stay in step. As the clock moves,
 * reconcilePresentation brings a retained frame to the screen or drops it. A rejected capture
 * fails its request.
 */
#include "Playback/Movement/AppDriven/Session/AppDrivenMovement.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include <cmath>

// Every frame the engine publishes during an app-driven session is judged
// against the logical clock: shown now, kept for when the clock reaches it,
// or dropped.
namespace orvan {

namespace {

// All dispositions below are asked for in this one phase.
constexpr auto preview = FramePresentationSession::AdmissionPhase::preview;
using Disposition = FramePresentationSession::Disposition;

} // namespace

// Both callers have already checked that the position is finite.
PresentationFrame AppDrivenMovement::candidate(std::uint64_t serial, double position) const
{
    return { serial, PositionAdmissionContracts::PositionEvidence::sampled(position) };
}

void AppDrivenMovement::observeFrame(std::uint64_t serial, std::optional<double> position,
    const std::optional<TransportOperationToken>& movementToken)
{
    const auto renderView = view();
    const bool holds = session_ && holdsPresentation(*session_);
    const bool tokenMatches = session_ && movementToken == session_->token;
    // Recorded before the guard below, so a frame that is then ignored still leaves a trace, with
    // the flags that tell why.
    PlaybackTrace::shared().record(PlaybackTraceCategory::render, "appDriven.presentationCandidate", [&] {
        const auto* presentation = this->presentation();
        const auto& pending = presentation ? presentation->pendingDraw() : std::nullopt;
        const auto& retained = presentation ? presentation->retainedCandidate() : std::nullopt;
        return PlaybackTraceEvent {
            .position = position,
            .requestedPosition = currentLogicalPosition(),
            .publicationSerial = serial,
            .payload = {
                { "transportGeneration",
                    session_ ? PlaybackTraceValue(session_->token.generation().rawValue()) : PlaybackTraceValue::null() },
                { "ready", phase_ == Phase::ready },
                { "movementTokenMatches", tokenMatches },
                { "holdOwnerMatches", holds },
                { "lastDrawnPosition",
                    presentation ? PlaybackTraceValue(presentation->lastDrawnPosition()) : PlaybackTraceValue::null() },
                { "pendingDrawSerial", pending ? PlaybackTraceValue(pending->serial) : PlaybackTraceValue::null() },
                { "retainedPosition",
                    retained ? PlaybackTraceValue(retained->position()) : PlaybackTraceValue::null() },
            },
        };
    });
    // Only the frames a forward slice plays by itself are judged here; the
    // frames of backward and decoded requests arrive as their captures.
    const auto inFlight = previewUpdates_.inFlightValue();
    // A decoded request in flight closes this path even after decodedFrameInterval has stopped
    // giving a value, because its frame still comes as a capture. Writing the rate test as !(rate
    // > 0) also turns away zero and NaN.
    if (!session_ || !(session_->clock.rate > 0) || decodedFrameInterval() || (inFlight && inFlight->decode)
        || phase_ != Phase::ready || !position || !std::isfinite(*position) || !tokenMatches || !holds
        || !session_->presentation || !renderView) {
        return;
    }
    auto& presentation = *session_->presentation;
    // Read once, so that the disposition, the trace and the final reconcile all judge by the same
    // clock position although the clock keeps running.
    const double target = clockPosition();
    const auto frame = candidate(serial, *position);
    const auto owner = session_->owner();
    switch (presentation.disposition(frame, target, preview, maximumLag())) {
    case Disposition::present:
        if (renderView->pinPresentation(owner, serial)) {
            presentation.didPin(frame);
            PlaybackTrace::shared().record(PlaybackTraceCategory::render, "appDriven.framePinned",
                PlaybackTraceEvent { .position = position, .requestedPosition = target, .publicationSerial = serial });
        } else {
            PlaybackTrace::shared().record(PlaybackTraceCategory::render, "appDriven.pinUnavailable",
                PlaybackTraceEvent { .publicationSerial = serial });
        }
        break;
    case Disposition::retain:
        if (renderView->retainPresentation(owner, serial)) {
            presentation.didRetain(frame);
        }
        break;
    case Disposition::discard:
        break;
    }
    // Runs after a discard too, since the clock may meanwhile have reached or passed a frame
    // retained earlier.
    reconcilePresentation(target);
}

void AppDrivenMovement::appDrivenMovementFramePublished(std::uint64_t serial,
    const AppDrivenMovementPublicationProvenance& provenance, std::optional<double> position,
    const MPVDecoderFrameEvidence& evidence)
{
    const auto renderView = view();
    if (!renderView) {
        return;
    }
    const auto requestID = previewUpdates_.inFlightRequestID();
    const auto inFlight = previewUpdates_.inFlightValue();
    const auto settledEvidence = previewUpdates_.evidence();
    // The publication must match the request in flight by token, target and seek ticket. Evidence
    // is there only once requestCompleted has settled the seek, so a capture left over from an
    // earlier or cancelled request fails here. The targets can be compared exactly because
    // requestCompleted hands the same value on without recomputing it.
    const bool accepted = requestID && inFlight && session_ && inFlight->token == provenance.request
        && inFlight->target == provenance.target && settledEvidence && settledEvidence->ticket == evidence.ticket
        && phase_ == Phase::ready && holdsPresentation(*session_) && (session_->clock.rate < 0 || inFlight->decode);
    if (!accepted) {
        // Given back so the pipeline can reuse its slot; a forward request
        // never publishes causally and is left to its slice.
        renderView->discardFramePublication(serial, evidence);
        return;
    }
    // The clock has moved on since the request was made, so the frame is judged by where the clock
    // stands now and not by the requested target. An older retained frame is dealt with first.
    const double target = clockPosition();
    reconcilePresentation(target);
    if (!position || !std::isfinite(*position) || !session_->presentation) {
        renderView->discardFramePublication(serial, evidence);
    } else {
        auto& presentation = *session_->presentation;
        const auto frame = candidate(serial, *position);
        const auto owner = session_->owner();
        // Stays false when the view refuses the lease, when an accurate frame is due only later
        // and when the frame is discarded; each of these gives the publication back below.
        bool kept = false;
        switch (presentation.disposition(frame, target, preview, maximumLag())) {
        case Disposition::present:
            if ((kept = renderView->pinAppDrivenMovementLease(owner, provenance, serial))) {
                presentation.didPin(frame);
            }
            break;
        case Disposition::retain:
            // The frame of an exact seek is never kept for later.
            if (!evidence.accurate() && (kept = renderView->retainAppDrivenMovementLease(owner, provenance, serial))) {
                presentation.didRetain(frame);
            }
            break;
        case Disposition::discard:
            break;
        }
        if (!kept) {
            renderView->discardFramePublication(serial, evidence);
        }
    }
    // The request is over whatever became of its frame. The deadline must be stopped and the queue
    // emptied first, because sendNextSeek returns at once while either is active.
    previewTimer_.cancel();
    previewUpdates_.complete(*requestID);
    sendNextSeek();
}

void AppDrivenMovement::frameDrawn(std::uint64_t serial)
{
    if (phase_ != Phase::ready || !session_ || !holdsPresentation(*session_) || !session_->presentation) {
        return;
    }
    const double target = clockPosition();
    if (!session_->presentation->frameDrawn(serial, target)) {
        return;
    }
    // A retained frame may have come due while this one was on its way to the screen.
    reconcilePresentation(target);
    // A decoded preview waits for each drawn frame before its next request.
    if (decodedFrameInterval()) {
        sendNextSeek();
    }
}

void AppDrivenMovement::reconcilePresentation(double logicalPosition)
{
    const auto renderView = view();
    if (!session_ || !session_->presentation || !renderView) {
        return;
    }
    auto& presentation = *session_->presentation;
    const auto owner = session_->owner();
    const double lag = maximumLag();
    // A retained frame the clock has left behind is dropped first, so that the next step cannot
    // put it on screen.
    if (const auto& retained = presentation.retainedCandidate();
        retained && presentation.disposition(*retained, logicalPosition, preview, lag) == Disposition::discard) {
        discardRetained(owner);
    }
    if (const auto frame = presentation.retainedFrameToPresent(logicalPosition, lag)) {
        if (renderView->pinPresentation(owner, frame->serial)) {
            presentation.didPin(*frame);
        } else {
            // Without this, a frame the view can no longer pin would be offered again at each
            // reconcile for as long as it is due.
            discardRetained(owner);
        }
    }
}

void AppDrivenMovement::discardRetained(const FramePresentationHoldOwner& owner)
{
    // The view's hold and the session's candidate are cleared separately, since the session can
    // outlive the view.
    if (const auto renderView = view()) {
        renderView->discardRetainedPresentation(owner);
    }
    if (session_ && session_->presentation) {
        session_->presentation->discardRetained();
    }
}

void AppDrivenMovement::captureRejected(const CausalFrameCapture& capture)
{
    const auto* provenance = capture.provenance.appDrivenMovementProvenance();
    const auto requestID = previewUpdates_.inFlightRequestID();
    const auto inFlight = previewUpdates_.inFlightValue();
    const auto settledEvidence = previewUpdates_.evidence();
    // Token and ticket must both match, so a late rejection of an earlier capture cannot fail the
    // request now in flight. A match fails it at once instead of leaving it to the deadline.
    if (!provenance || !requestID || !inFlight || inFlight->token != provenance->request || !settledEvidence
        || settledEvidence->ticket != capture.evidence.ticket) {
        return;
    }
    failCommand(*requestID);
}

} // namespace orvan
