// The evidence that completes a native frame step: engine samples,
// publications, the causal capture of the stopped frame, and its draw.
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTraceDiscreteCandidateClassifier.hpp"
#include "Playback/Model/Positioning/EnginePositionStabilityPolicy.hpp"
#include "Playback/Stepping/MPVNeighbouringFrameProvider.hpp"
#include "Playback/Stepping/StepAudio/AudioPreviewRange.hpp"

#include <cmath>

namespace orvan {

namespace {

using Provider = MPVNeighbouringFrameProvider;

// The sign and size of the move from step.origin decide the kind, so a position is judged against
// where this step began and not against the previous sample. The callers act on expectedDirection
// and samePosition; an empty position can confirm nothing.
PlaybackTraceDiscreteCandidateClassification classify(const Provider::PendingStep& step, std::optional<double> position)
{
    return PlaybackTraceDiscreteCandidateClassifier::classify(
        traceDirectionText(step.direction), step.origin, position);
}

// An empty optional, a NaN and an infinity all count as not finite, so a caller may dereference
// the position once this has returned true.
bool isFinite(const std::optional<double>& position) { return position && std::isfinite(*position); }

// The receipt a native-step capture was made from, to observe the stopped
// engine again once the capture is given up.
std::optional<MPVNativeStepReceipt> receiptOf(const MPVDecoderFrameEvidence& evidence)
{
    // Evidence from any other command has no origin or direction to rebuild a receipt from. The
    // result is then empty, and both callers leave the step's progress as it was.
    const auto* step = std::get_if<MPVDecoderFrameEvidence::NativeFrameStep>(&evidence.command);
    if (!step)
        return std::nullopt;
    // The two picture fields stay empty because the evidence is not read for them here. A landed
    // picture already known is kept in PendingStep::landedPicture, which is where seen() reads it,
    // so later samples still stand for that picture.
    return MPVNativeStepReceipt {
        .ticket = evidence.ticket,
        .commandID = evidence.commandID,
        .origin = step->origin,
        .direction = step->direction,
        .shownOrigin = std::nullopt,
        .landedPicture = std::nullopt,
    };
}

// Starts the settlement afresh, so agreement reached before the capture was given up does not
// count towards the new stop. An unpaused or missing sample is passed on as it is, and the
// settlement judges it.
Provider::ObservingStoppedEngine observeAgain(
    const MPVNativeStepReceipt& receipt, std::optional<double> position, bool isPaused)
{
    PausedEngineSettlement settlement;
    settlement.begin();
    // A paused sample becomes the first candidate of the new settlement.
    settlement.observe(isPaused, position);
    return { receipt, settlement };
}

PlaybackTraceValue deltaValue(const PlaybackTraceDiscreteCandidateClassification& classification)
{
    return traceValueOrNull(classification.delta);
}

} // namespace

namespace NeighbouringFrameEvidence {

// Advances the progress by one sample, in place. An observed engine feeds its settlement, a
// capture is either kept or turned back into an observation, and a step still awaiting its command
// ignores the sample, which may predate the step.
void observe(Provider::NativeProgress& progress, std::optional<double> position, bool isPaused)
{
    if (auto* observing = std::get_if<Provider::ObservingStoppedEngine>(&progress)) {
        observing->settlement.observe(isPaused, position);
        return;
    }
    const auto* capturing = std::get_if<Provider::Capturing>(&progress);
    if (!capturing)
        return;
    const auto& evidence = capturing->capture.evidence;
    const auto& settled = evidence.settledEnginePosition;
    // The capture stands only for the position it was requested at. With a settled position of
    // 10.04, a paused sample at 10.04 keeps it, while one at 10.08, an unpaused one or one without
    // a position goes on to restart the observation below.
    if (isPaused && position && settled
        && EnginePositionStabilityPolicy::indicatesNoMovement(*position, *settled))
        return;
    if (const auto receipt = receiptOf(evidence))
        progress = observeAgain(*receipt, position, isPaused);
}

// Reads the settled position from whichever state holds one: the settlement while observing, the
// evidence while capturing. A step awaiting its command has none, so the result is empty, as it is
// for an engine that settled at the origin or on the wrong side of it.
std::optional<double> stoppedPosition(const Provider::PendingStep& step)
{
    std::optional<double> position;
    if (const auto* observing = std::get_if<Provider::ObservingStoppedEngine>(&step.nativeProgress))
        position = observing->settlement.stablePosition();
    else if (const auto* capturing = std::get_if<Provider::Capturing>(&step.nativeProgress))
        position = capturing->capture.evidence.settledEnginePosition;
    if (classify(step, position).kind != PlaybackTraceDiscreteCandidateKind::expectedDirection)
        return std::nullopt;
    return position;
}

} // namespace NeighbouringFrameEvidence

void MPVNeighbouringFrameProvider::sampleSettlingEngine()
{
    // The count lives in the step and is not reset when a capture is rejected or a drawn frame is
    // given up, so all attempts of one step share these four requests.
    constexpr int samplesPerStep = 4;
    // Before the engine has answered the command and published a new frame
    // it has not stopped where the step goes.
    if (!stepInFlight_ || !hasOutput(*stepInFlight_) || stepInFlight_->samplesAskedFor >= samplesPerStep
        || !onSampleEngine)
        return;
    const auto* observing = std::get_if<ObservingStoppedEngine>(&stepInFlight_->nativeProgress);
    // Once a stable position exists, further samples add nothing to the settlement. A step that is
    // capturing or still awaiting its command has no settlement to feed and asks for nothing
    // either.
    if (!observing || observing->settlement.stablePosition())
        return;
    // Counted before the call because the callback may deliver its sample at once, which leads
    // through positionObserved back into this method. Counting afterwards would let that recursion
    // run past the limit.
    ++stepInFlight_->samplesAskedFor;
    onSampleEngine();
}

// The body runs first so that the sample is already in the settlement, and the step may already
// have captured, completed or failed, when the need for another sample is judged.
void MPVNeighbouringFrameProvider::positionObserved(std::optional<double> position, bool isPaused, bool reachedEnd)
{
    positionObservedBody(position, isPaused, reachedEnd);
    // A moving engine is left to the periodic samples.
    if (isPaused)
        sampleSettlingEngine();
}

void MPVNeighbouringFrameProvider::positionObservedBody(
    std::optional<double> enginePosition, bool isPaused, bool reachedEnd)
{
    // Taken before any callback runs. The repin, release and hold callbacks below may start or
    // cancel an operation, and this sample must not then be applied to the step that replaced this
    // one.
    const std::uint64_t generation = operationGeneration_;
    std::optional<double> position = enginePosition;
    if (stepAwaitingDraw_) {
        position = stepAwaitingDraw_->step.seen(enginePosition);
        // Works on a copy, so that a sample which leaves the capture standing changes nothing and
        // the step goes on waiting for its draw.
        auto progress = stepAwaitingDraw_->step.nativeProgress;
        NeighbouringFrameEvidence::observe(progress, position, isPaused);
        if (std::holds_alternative<Capturing>(progress))
            return;
        // The captured frame is no longer where the engine is.
        PendingStep step = std::move(stepAwaitingDraw_->step);
        // The step goes back into flight with its direction and latest output intact. Only the
        // stop has to be proved again, after which a new capture can be requested without waiting
        // for another publication.
        step.nativeProgress = std::move(progress);
        stepAwaitingDraw_.reset();
        stepInFlight_ = std::move(step);
        // A cached picture still drawn for the step can be pinned again and stays on screen.
        // Otherwise the hold is released without showing the latest frame and taken anew, so the
        // picture stays frozen while the engine settles again.
        if (!onRepinDrawnPreview || !onRepinDrawnPreview()) {
            if (onReleasePresentation)
                onReleasePresentation(false);
            if (onHoldPresentation)
                onHoldPresentation();
        }
    }
    // Covers both an operation changed by the callbacks above and the ordinary sample that arrives
    // while no step is in flight.
    if (generation != operationGeneration_ || !stepInFlight_)
        return;
    position = stepInFlight_->seen(enginePosition);

    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::frameNavigation, "frame.stoppedEngineObservation", [&] {
        return PlaybackTraceEvent {
            .operationID = stepInFlight_->operationID,
            .position = position,
            .payload = { { "paused", isPaused } },
        };
    });
    // After an abandoned capture this is the same sample's second look: a
    // paused one is at once the new stable position.
    NeighbouringFrameEvidence::observe(stepInFlight_->nativeProgress, position, isPaused);
    // Such a sample has already reached the native progress above, where it can end a capture, but
    // it has no direction to judge and cannot show that the engine is stuck.
    if (!isFinite(position))
        return;

    const auto classification = classify(*stepInFlight_, position);
    trace.record(PlaybackTraceCategory::frameNavigation, "frame.directionObservation", [&] {
        return PlaybackTraceEvent {
            .operationID = stepInFlight_->operationID,
            .position = position,
            .stablePosition = stepInFlight_->origin,
            .payload = {
                { "direction", std::string(traceDirectionText(stepInFlight_->direction)) },
                { "origin", stepInFlight_->origin },
                { "delta", deltaValue(classification) },
                { "classification", std::string(rawValue(classification.kind)) },
                { "source", "stateSample" },
            },
        };
    });
    if (classification.kind == PlaybackTraceDiscreteCandidateKind::expectedDirection) {
        confirmDiscreteDirection(*position, "stateSample", std::nullopt);
        // Confirming the direction can complete the whole step within the call, when the engine
        // stands on the cached picture. failImmovableStep dereferences the step in flight, so it
        // must not be reached after that.
        if (!stepInFlight_)
            return;
    }
    failImmovableStep(isPaused, reachedEnd);
}

bool MPVNeighbouringFrameProvider::failImmovableStep(bool isPaused, bool reachedEnd)
{
    // Only once the step's own receipt says the engine has stopped.
    const auto* observing = std::get_if<ObservingStoppedEngine>(&stepInFlight_->nativeProgress);
    // The ticket must still be current, or the receipt describes an engine state that has since
    // been superseded and the stop proves nothing about this step. The caller guarantees that a
    // step is in flight.
    if (!isPaused || !observing || !observing->receipt.ticket.isCurrent())
        return false;
    const auto& step = *stepInFlight_;
    const auto settled = observing->settlement.stablePosition();
    // Reaching the end is required in both cases. A step that never moved fails at once; one that
    // moved fails only when it is settled and has no new output. One that moved and has output is
    // left alone, as it can still be captured as the last frame.
    if (step.direction == KeyboardNavigationDirection::forward) {
        // At the end of the media without ever moving, or held there with
        // no new frame published: past the last picture the sound carries
        // the engine's clock on, and no frame follows.
        if (!reachedEnd || (step.directionalPosition && (step.latestOutput || !settled)))
            return false;
        failStep(step, "endOfFile");
        return true;
    }
    // A backward step whose engine settled where it began, or after it,
    // found no earlier frame: the step began on the first one.
    if (!settled)
        return false;
    // For a backward step from 0.0, settling at 0.0 is samePosition and ends as startOfFile. From
    // 5.00, settling at 5.04 is wrongDirection, which ends the step but says nothing about where
    // the first frame lies.
    const auto kind = classify(step, settled).kind;
    if (kind == PlaybackTraceDiscreteCandidateKind::expectedDirection)
        return false;
    // Copied before failing, because step refers into stepInFlight_, which does not outlive the
    // end of the request. The callback below needs both values afterwards.
    const MediaSessionID media = step.mediaSessionID;
    const double origin = step.origin;
    const bool atOrigin = kind == PlaybackTraceDiscreteCandidateKind::samePosition;
    failStep(step, atOrigin ? "startOfFile" : "wrongDirection");
    if (atOrigin && onFirstFrameFound)
        onFirstFrameFound(media, origin);
    return true;
}

void MPVNeighbouringFrameProvider::framePublished(
    std::uint64_t serial, std::optional<double> position, FramePublicationUpdate update)
{
    framePublishedBody(serial, position, update);
    // The publication may be the output the step was missing, and sampling is held back until
    // there is one. Asking here starts the settlement without waiting for the next periodic
    // sample.
    sampleSettlingEngine();
}

void MPVNeighbouringFrameProvider::framePublishedBody(
    std::uint64_t serial, std::optional<double> enginePosition, FramePublicationUpdate update)
{
    // While a capture is pending, its frame is the only one that can finish the step. Ignoring
    // other publications also keeps latestOutput fixed as the serial that the capture has to
    // exceed.
    if (!stepInFlight_ || std::holds_alternative<Capturing>(stepInFlight_->nativeProgress))
        return;
    auto& trace = PlaybackTrace::shared();
    auto& step = *stepInFlight_;
    const auto position = step.seen(enginePosition);
    // Only a new frame shows that the engine produced something for this step. Other updates are
    // traced and dropped, so they neither become its output nor count as progress.
    if (update != FramePublicationUpdate::newFrame) {
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.nonAdvancingPublicationIgnored", [&] {
            return PlaybackTraceEvent {
                .operationID = step.operationID,
                .position = position,
                .publicationSerial = serial,
                .payload = { { "frameUpdate", std::string(rawValue(update)) } },
            };
        });
        return;
    }
    trace.record(PlaybackTraceCategory::frameNavigation, "frame.publicationObserved", [&] {
        return PlaybackTraceEvent {
            .position = position,
            .publicationSerial = serial,
            .payload = { { "pendingCount", pendingStepCount() }, { "mode", std::string(traceMode()) } },
        };
    });
    // A frame published before the step began, or as its baseline, cannot be its output. With a
    // baseline of 41, serial 41 is dropped and 42 is accepted.
    if (serial <= step.afterPublicationSerial)
        return;

    const auto classification = classify(step, position);
    const bool replaced = step.latestOutput.has_value();
    // The newest output replaces an earlier one, even when its position is missing or in the wrong
    // direction. It only shows that the engine has published; the frame finally shown comes from
    // the capture or the cached picture.
    step.latestOutput = PublicationCandidate { serial, position, clock_.now() };
    ++progress_;
    if (trace.isEnabled()) {
        const char* candidate = "unavailableCandidate";
        switch (classification.kind) {
        case PlaybackTraceDiscreteCandidateKind::expectedDirection:
            candidate = "acceptedCandidate";
            break;
        case PlaybackTraceDiscreteCandidateKind::samePosition:
            candidate = "samePositionCandidate";
            break;
        case PlaybackTraceDiscreteCandidateKind::wrongDirection:
            candidate = "wrongDirectionCandidate";
            break;
        case PlaybackTraceDiscreteCandidateKind::unavailable:
            break;
        }
        PlaybackTraceEvent event {
            .operationID = step.operationID,
            .position = position,
            .stablePosition = step.origin,
            .publicationSerial = serial,
            .payload = {
                { "direction", std::string(traceDirectionText(step.direction)) },
                { "origin", step.origin },
                { "delta", deltaValue(classification) },
                { "classification", candidate },
            },
        };
        // Recorded by copy, because the same event is given a new payload below and only then
        // moved into its second record.
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.discreteCandidate", event);
        event.payload = {
            { "baselineSerial", step.afterPublicationSerial },
            { "classification", std::string(rawValue(classification.kind)) },
            { "replacedCandidate", replaced },
        };
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.candidateStored", std::move(event));
    }
    // A publication with a usable position confirms the direction by itself. This path also
    // requests the capture, so the call at the end of the method is left for output that arrives
    // after the direction was established by other evidence.
    if (classification.kind == PlaybackTraceDiscreteCandidateKind::expectedDirection && position) {
        confirmDiscreteDirection(*position, "publication", serial);
        return;
    }
    // The output stays stored. A later engine sample in the step's direction confirms it and goes
    // on to the capture from there.
    if (!step.directionalPosition) {
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.awaitingDirection", [&] {
            return PlaybackTraceEvent { .operationID = step.operationID, .position = position, .publicationSerial = serial };
        });
        return;
    }
    requestCaptureIfReady();
}

void MPVNeighbouringFrameProvider::confirmDiscreteDirection(
    double position, std::string_view source, std::optional<std::uint64_t> publicationSerial)
{
    if (!stepInFlight_)
        return;
    auto& step = *stepInFlight_;
    // Only the first sighting is kept, so directionObservedAt marks when the direction became
    // known and repeated samples do not count as progress. The commit trace compares this time
    // with the frame's arrival.
    if (!step.directionalPosition) {
        step.directionalPosition = position;
        step.directionObservedAt = clock_.now();
        ++progress_;
    }
    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::frameNavigation, "frame.directionConfirmed", [&] {
        return PlaybackTraceEvent {
            .operationID = step.operationID,
            .position = position,
            .stablePosition = step.origin,
            .publicationSerial = publicationSerial,
            .payload = {
                { "direction", std::string(traceDirectionText(step.direction)) },
                { "origin", step.origin },
                { "delta", position - step.origin },
                { "source", std::string(source) },
            },
        };
    });
    if (!step.latestOutput) {
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.awaitingCandidate", [&] {
            return PlaybackTraceEvent {
                .operationID = step.operationID,
                .position = position,
                .publicationSerial = latestObservedPublicationSerial(),
            };
        });
    }
    // Runs on every confirmation, not just the first: the direction is often known one sample
    // before the engine has settled, and the later sample is what makes the capture possible.
    requestCaptureIfReady();
}

void MPVNeighbouringFrameProvider::requestCaptureIfReady()
{
    // A capture needs three things, which may arrive in any order: output or a cached picture, a
    // confirmed direction, and a settled stop. Each kind of evidence therefore ends up here, and
    // an early call simply returns.
    if (!stepInFlight_ || !hasOutput(*stepInFlight_) || !stepInFlight_->directionObservedAt)
        return;
    auto& step = *stepInFlight_;
    const auto stopped = NeighbouringFrameEvidence::stoppedPosition(step);
    const auto* observing = std::get_if<ObservingStoppedEngine>(&step.nativeProgress);
    // A step already capturing has a stopped position but no settlement, so it also returns here.
    // That keeps repeated samples from requesting a second capture while one is pending.
    if (!stopped || !observing)
        return;
    // A step lands on the cached picture shown for it when the engine
    // stands on it; the native steps a sequence owes, which begin after the
    // pictures they follow were shown, capture their own.
    if (preview_ && catchUp_.empty() && preview_->serial > step.afterPublicationSerial
        && EnginePositionStabilityPolicy::indicatesNoMovement(*stopped, preview_->position()) && landOnPreview(*stopped))
        return;
    // Without evidence the step stays in observation, and the next sample in its direction tries
    // again.
    const auto evidence = observing->receipt.stoppedFrameEvidence(*stopped);
    if (!evidence)
        return;

    // The token ties the capture to this media session and operation, and the random attempt ID
    // tells apart two attempts at the same position. A late answer to an abandoned attempt
    // therefore fails the comparison in frameCaptured.
    const PositionPublicationProvenance provenance {
        .token = PositionOperationToken(step.mediaSessionID, PositionOperationGeneration(step.operationID)),
        .target = *stopped,
        .stage = PositionPublicationStage::nativeFrameStep,
        .captureAttemptID = Uuid::random(),
    };
    // Set before the callback, which may answer at once: frameCaptured and captureRejected both
    // ignore an answer unless the step is already capturing this very attempt.
    step.nativeProgress = Capturing { { CausalFramePublicationProvenance::position(provenance), *evidence } };
    PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.nativeCaptureRequested", [&] {
        return PlaybackTraceEvent {
            .operationID = step.operationID,
            .requestID = evidence->commandID,
            .position = *stopped,
            .payload = {
                { "decoderCore", evidence->ticket.coreIdentity().toString() },
                { "decoderBoundary", evidence->ticket.revision() },
                { "captureAttemptID", provenance.captureAttemptID->toString() },
            },
        };
    });
    if (onCaptureFrame)
        onCaptureFrame(provenance, *evidence);
}

// Accepts a capture only if it answers the pending attempt exactly and is newer than both the
// baseline and the latest output. With a baseline of 41 and output 43, serial 43 is refused and 44
// can pass. True leaves the step waiting for that serial to be drawn.
bool MPVNeighbouringFrameProvider::frameCaptured(std::uint64_t serial,
    const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence)
{
    if (!stepInFlight_)
        return false;
    const auto* capturing = std::get_if<Capturing>(&stepInFlight_->nativeProgress);
    if (!capturing)
        return false;
    // A copy, because captureRejected replaces the stored progress and still reads the capture
    // afterwards, and because the state after the reveal is compared with it.
    const CausalFrameCapture capture = capturing->capture;
    const auto& output = stepInFlight_->latestOutput;
    if (evidence != capture.evidence || !evidence.paused || !evidence.ticket.isCurrent()
        || CausalFramePublicationProvenance::position(provenance) != capture.provenance
        || serial <= stepInFlight_->afterPublicationSerial || (output && serial <= output->serial))
        return false;

    const double captured = evidence.target();
    if (!catchUp_.empty()) {
        // An intermediate frame of a cached sequence: the preview stays on
        // screen and the next owed native step starts from here.
        advanceNativeSequence(*stepInFlight_, captured, serial);
        return false;
    }
    const double now = clock_.now();
    const std::uint64_t operationID = stepInFlight_->operationID;
    // A held picture must give way to this serial before the step can wait for its draw. If it
    // cannot, the attempt is returned as rejected, and the engine has to settle again before
    // another capture.
    if (discretePresentationIsHeld_ && (!onRevealPresentation || !onRevealPresentation(serial))) {
        captureRejected(capture);
        PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.awaitingCandidate", [&] {
            return PlaybackTraceEvent {
                .operationID = operationID,
                .position = captured,
                .publicationSerial = serial,
                .payload = { { "reason", "presentationUnavailable" } },
            };
        });
        return false;
    }
    // The reveal may have re-entered the provider.
    if (!stepInFlight_ || stepInFlight_->operationID != operationID || operationID != operationGeneration_)
        return false;
    // The operation can be unchanged while the attempt is not: a sample delivered during the
    // reveal may have ended this capture. Only the same pending capture may go on to its draw.
    const auto* still = std::get_if<Capturing>(&stepInFlight_->nativeProgress);
    if (!still || still->capture != capture)
        return false;

    awaitDraw(serial, captured, now, false);
    return true;
}

void MPVNeighbouringFrameProvider::awaitDraw(std::uint64_t serial, double position, double now, bool onPreview)
{
    // Read before the step is moved out on the next line.
    const std::uint64_t operationID = stepInFlight_->operationID;
    stepAwaitingDraw_ = StepAwaitingDraw { std::move(*stepInFlight_), { serial, position, now } };
    // Moving the step out leaves the optional engaged, so it has to be reset; otherwise the step
    // would count as both in flight and awaiting its draw.
    stepInFlight_.reset();
    ++progress_;
    auto& trace = PlaybackTrace::shared();
    if (!trace.isEnabled())
        return;
    PlaybackTraceEvent event {
        .operationID = operationID,
        .position = position,
        .publicationSerial = serial,
        .payload = { { "paused", true },
            { "initialDirectionalPosition", traceValueOrNull(stepAwaitingDraw_->step.directionalPosition) } },
    };
    if (onPreview)
        event.payload["cachedPreview"] = true;
    trace.record(PlaybackTraceCategory::frameNavigation, "frame.stoppedEngineConfirmed", event);
    // A cached picture is drawn already.
    if (onPreview)
        return;
    event.payload.clear();
    trace.record(PlaybackTraceCategory::frameNavigation, "frame.candidatePinnedAwaitingDraw", std::move(event));
}

bool MPVNeighbouringFrameProvider::landOnPreview(double stopped)
{
    const std::uint64_t operationID = stepInFlight_->operationID;
    const std::uint64_t serial = preview_->serial;
    if (!onRevealPreview || !onRevealPreview(serial))
        return false;
    // True although nothing landed here: the reveal ended or replaced the step, and the caller
    // must not go on to request a capture for it.
    if (!stepInFlight_ || stepInFlight_->operationID != operationID || operationID != operationGeneration_)
        return true;
    awaitDraw(serial, stopped, clock_.now(), true);
    // The cached picture was drawn before the step began waiting for it, so no further draw can be
    // relied on to complete the step. It is reported here, after awaitDraw has set the serial to
    // match.
    mainFrameDrawn(serial);
    return true;
}

void MPVNeighbouringFrameProvider::captureRejected(const CausalFrameCapture& capture)
{
    if (!stepInFlight_)
        return;
    const auto* capturing = std::get_if<Capturing>(&stepInFlight_->nativeProgress);
    // A rejection of an earlier attempt must not disturb the current one. The comparison includes
    // the provenance, and with it the attempt ID.
    if (!capturing || capturing->capture != capture)
        return;
    if (const auto receipt = receiptOf(capture.evidence)) {
        // Two new agreeing samples are needed before the next attempt.
        PausedEngineSettlement settlement;
        settlement.begin();
        stepInFlight_->nativeProgress = ObservingStoppedEngine { *receipt, settlement };
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::frameNavigation, "frame.nativeCaptureRejected", [&] {
        const auto attempt = capture.provenance.captureAttemptID();
        return PlaybackTraceEvent {
            .operationID = stepInFlight_->operationID,
            .position = capture.evidence.settledEnginePosition,
            .payload = { { "captureAttemptID",
                attempt ? PlaybackTraceValue(attempt->toString()) : PlaybackTraceValue::null() } },
        };
    });
    // The new settlement is empty and the stopped engine sends no sample of its own accord here,
    // so one is requested, within what remains of the step's limit.
    sampleSettlingEngine();
}

void MPVNeighbouringFrameProvider::mainFrameDrawn(std::uint64_t serial)
{
    if (!stepAwaitingDraw_ || serial != stepAwaitingDraw_->candidate.serial)
        return;
    // The draw alone is not enough: the progress carried along with the step must still give a
    // stop in its direction. If it does not, the step goes on waiting.
    const auto confirmed = NeighbouringFrameEvidence::stoppedPosition(stepAwaitingDraw_->step);
    if (!confirmed || !stepAwaitingDraw_->step.directionObservedAt)
        return;
    // Copied because clearing the request drops the stored step, while its origin, operation and
    // request ID are needed to the end of this method.
    const StepAwaitingDraw completed = *stepAwaitingDraw_;
    const PendingStep& step = completed.step;

    // The preview and the queue are read before the request is cleared, so that the trace and the
    // audio decision below describe the step as it was when its frame was drawn.
    const bool previewWasShown = preview_.has_value();
    const bool landedOnPreview = preview_ && preview_->serial == serial;
    const int pendingCount = pendingStepCount();

    // Completion runs in a fixed order: clear the request while keeping the hold, publish the
    // settled position, then release the picture. After each stage the generation is compared, and
    // a change means a callback began or cancelled an operation, so the rest is dropped.
    clearActiveRequest(false, false);
    if (operationGeneration_ != step.operationID)
        return;
    if (onAuthoritativePositionSettled)
        onAuthoritativePositionSettled(*confirmed, serial);
    if (operationGeneration_ != step.operationID)
        return;
    // The picture is held until the position is authoritative.
    clearActiveRequest(true, false);
    if (operationGeneration_ != step.operationID)
        return;

    auto& trace = PlaybackTrace::shared();
    if (trace.isEnabled()) {
        const bool afterConfirmation = completed.candidate.arrivedAt > *step.directionObservedAt;
        PlaybackTraceEvent event {
            .operationID = step.operationID,
            .position = *confirmed,
            .stablePosition = *confirmed,
            .publicationSerial = serial,
            .payload = {
                { "direction", std::string(traceDirectionText(step.direction)) },
                { "origin", step.origin },
                { "confirmedPosition", *confirmed },
                { "delta", *confirmed - step.origin },
                { "baselineSerial", step.afterPublicationSerial },
                { "selectedPublicationSerial", serial },
                { "candidateSampledPosition", traceValueOrNull(completed.candidate.sampledPosition) },
                { "publicationOrder", afterConfirmation ? "afterDirectionConfirmation" : "beforeDirectionConfirmation" },
                { "commandToCommitDuration", clock_.now() - step.startedAt },
                { "pendingCount", pendingCount },
                { "requiresStoppedEngine", true },
                { "requiresNativeCapture", !landedOnPreview },
                { "landedOnCachedPreview", landedOnPreview },
            },
        };
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.commit", event);
        event.payload["classification"] = "acceptedCandidate";
        trace.record(PlaybackTraceCategory::frameNavigation, "frame.discreteCompleted", std::move(event));
    }
    // A cached preview played its interval when it was shown.
    if (!previewWasShown)
        playInterval(step.origin, *confirmed, step.operationID);
    if (operationGeneration_ != step.operationID)
        return;
    if (trace.isEnabled())
        trace.precisionExited(traceContext(*confirmed, *confirmed, std::nullopt), "completed");
    // Comes last, with nothing read afterwards, so the receiver may request the next step from
    // inside the call.
    if (onRequestFinished)
        onRequestFinished(step.clientRequestID, true);
}

// Plays the sound between the origin and the frame landed on. A backward step passes from greater
// than to, so from 10.04 to 10.00 is traced with a duration of 0.04 while the order of the bounds
// carries the direction.
void MPVNeighbouringFrameProvider::playInterval(double from, double to, std::uint64_t operationID)
{
    auto& trace = PlaybackTrace::shared();
    trace.record(PlaybackTraceCategory::audioPreview, "audioPreview.intervalSelected", [&] {
        return PlaybackTraceEvent {
            .operationID = operationID,
            .position = from,
            .payload = {
                { "intervalEnd", to },
                { "direction", AudioPreviewRange { from, to }.mpvDirection() },
                { "duration", std::fabs(to - from) },
                { "origin", from },
                { "result", to },
            },
        };
    });
    // The operation ID is handed on only while tracing is enabled; playback itself is requested
    // either way.
    if (audioPreview_)
        audioPreview_->play(from, to, trace.isEnabled() ? std::optional(operationID) : std::nullopt);
}

} // namespace orvan
