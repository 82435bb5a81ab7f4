#include "Playback/Position/PositionOperations.hpp"

#include "Diagnostics/Trace/PlaybackTrace.hpp"

#include <utility>

namespace orvan {

PositionOperations::PositionOperations(std::weak_ptr<PositionOperationHost> host,
    std::weak_ptr<MainViewPresentation> renderView, std::shared_ptr<MPVPlaybackCommanding> commands,
    TakeRequestID takeRequestID, std::function<double()> clock)
    : host_(std::move(host))
    , renderView_(std::move(renderView))
    , commands_(std::move(commands))
    , takeRequestID_(std::move(takeRequestID))
    , clock_(std::move(clock))
    , lifetime_(std::make_shared<Lifetime>(Lifetime { this }))
{
}

PositionOperations::~PositionOperations() { lifetime_.reset(); }

void PositionOperations::setActiveSeek(std::optional<PositionSeekOperation> seek)
{
    activeSeek_ = std::move(seek);
    if (suppressStateChangeNotification_) {
        return;
    }
    if (const auto host = host_.lock()) {
        host->positionOperationStateDidChange();
    }
}

PositionOperationGeneration PositionOperations::takeGeneration()
{
    const PositionOperationGeneration generation = generations_.advance();
    if (commands_) {
        commands_->invalidate(generation.rawValue());
    }
    return generation;
}

PositionOperationToken PositionOperations::takeToken(const MediaSessionID& mediaSessionID)
{
    return PositionOperationToken(mediaSessionID, takeGeneration());
}

bool PositionOperations::videoIsLoaded(const PositionOperationHost& host) const
{
    return host.positionPlaybackState().hasVideo();
}

bool PositionOperations::hasUserPositionOperation() const
{
    return activeSeek_ && !activeSeek_->session.pauseCorrection;
}

std::optional<PositionSeekSession> PositionOperations::activeSeekSession() const
{
    return activeSeek_ ? std::optional(activeSeek_->session) : std::nullopt;
}

std::optional<PositionOperationIdentity> PositionOperations::identity() const
{
    if (host_.expired() || !activeSeek_) {
        return std::nullopt;
    }
    return PositionOperationIdentity::seek(activeSeek_->session.token);
}

std::optional<double> PositionOperations::logicalPosition() const
{
    if (!activeSeek_ || activeSeek_->session.pauseCorrection) {
        return std::nullopt;
    }
    return activeSeek_->session.target;
}

bool PositionOperations::operationMatchesSeek(const PositionOperationToken& token) const
{
    return activeSeek_ && activeSeek_->session.token == token;
}

bool PositionOperations::seekRequiresPausedSettlement(const PositionSeekSession& session) const
{
    if (session.pauseCorrection) {
        return true;
    }
    const auto host = host_.lock();
    return host && host->positionUserFacingState() == UserFacingPlaybackState::paused;
}

void PositionOperations::reset()
{
    takeGeneration();
    if (activeSeek_) {
        const PositionOperationToken token = activeSeek_->session.token;
        if (const auto view = renderView_.lock()) {
            view->discardPositionPublications(token);
            view->releaseFramePresentation(FramePresentationHoldOwner::positionOperation(token), false);
        }
    }
    setActiveSeek(std::nullopt);
}

void PositionOperations::captureRejected(const CausalFrameCapture& capture)
{
    const auto* provenance = capture.provenance.positionProvenance();
    if (!provenance || !activeSeek_) {
        return;
    }
    const PositionSeekSession& session = activeSeek_->session;
    const auto* awaiting = session.progress.as<PositionSeekProgress::AwaitingExactPublication>();
    if (!(session.token == provenance->token) || !awaiting || !(awaiting->evidence.ticket == capture.evidence.ticket)) {
        return;
    }
    if (session.pauseCorrection) {
        correctPause(*session.pauseCorrection, session.target, std::nullopt);
    } else {
        retryCurrentOperation();
    }
}

void PositionOperations::userFacingStateDidChange()
{
    if (!activeSeek_ || activeSeek_->session.pauseCorrection) {
        return;
    }
    const auto host = host_.lock();
    PositionSeekOperation seek = *activeSeek_;
    const double target = seek.session.target;
    if (!host || host->positionUserFacingState() != UserFacingPlaybackState::paused) {
        seek.pausedEngineSettlement.cancel();
        setActiveSeek(seek);
        if (host) {
            host->cancelPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason::positionOperation,
                target);
        }
    } else {
        if (!seek.pausedEngineSettlement.isPending()) {
            seek.pausedEngineSettlement.begin();
        }
        setActiveSeek(seek);
        const auto owner = FramePresentationHoldOwner::positionOperation(seek.session.token);
        const auto view = renderView_.lock();
        if (videoIsLoaded(*host) && view && view->presentationHoldOwner() != owner) {
            view->holdPresentation(owner);
        }
        host->beginPositionStableAnchorSettlement(StablePlaybackAnchorSettlementReason::positionOperation, target);
        host->positionPauseEngine();
    }
    attemptSeekSettlement();
}

void PositionOperations::observeEnginePosition(std::optional<double> position, bool isPaused)
{
    if (!activeSeek_) {
        return;
    }
    PositionSeekOperation seek = *activeSeek_;
    seek.pausedEngineSettlement.observe(isPaused, position);
    suppressStateChangeNotification_ = true;
    setActiveSeek(seek);
    suppressStateChangeNotification_ = false;
    attemptSeekSettlement();
}

void PositionOperations::framePublished(std::uint64_t serial, const PositionPublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    if (!activeSeek_) {
        if (const auto view = renderView_.lock()) {
            view->discardFramePublication(serial, evidence);
        }
        return;
    }
    positionSeekFramePublished(serial, provenance, evidence);
}

void PositionOperations::frameDrawn(std::uint64_t serial)
{
    if (!activeSeek_) {
        return;
    }
    if (activeSeek_->acceptedPublicationSerial == serial) {
        PositionSeekOperation seek = *activeSeek_;
        seek.acceptedPublicationWasDrawn = true;
        setActiveSeek(seek);
    }
    attemptSeekSettlement();
}

void PositionOperations::supersedeForTransport(std::string_view operation)
{
    if (!activeSeek_) {
        return;
    }
    cancelActiveSeek();
    const auto host = host_.lock();
    if (!host) {
        return;
    }
    PlaybackTrace::shared().record(PlaybackTraceCategory::presentation, "anchor.positionWorkSupersededByTransport", [&] {
        return PlaybackTraceEvent {
            .position = host->positionNavigationPosition(),
            .payload = { { "operation", std::string(operation) } },
        };
    });
}

void PositionOperations::supersedeForNewPositionOperation()
{
    if (const auto host = host_.lock()) {
        host->cancelFrameSteppingForPositionOperation();
    }
    cancelActiveSeek();
}

void PositionOperations::sendPendingWorkIfPossible() { sendPositionSeekIfPossible(); }

void PositionOperations::attemptSettlement() { attemptSeekSettlement(); }

void PositionOperations::publishCurrentPosition()
{
    const auto host = host_.lock();
    const auto operation = identity();
    const auto position = logicalPosition();
    if (host && operation && position) {
        host->positionOperationDidUpdate(PositionOperationUpdate { *operation, *position });
    }
}

void PositionOperations::retryCurrentOperation()
{
    if (activeSeek_) {
        seek(activeSeek_->session.target, true);
    }
}

} // namespace orvan
