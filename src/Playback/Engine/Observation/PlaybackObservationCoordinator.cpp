/*
 * Asks the command worker for engine readings and passes them to the host only if they still
 * describe what was asked about. Periodic readings, frame publications and media loads each have a
 * gate of their own, so one kind does not hold up another. A request takes the host's present
 * scope, begins at its gate, and sends the read with a test of whether it is still current. When
 * the answer arrives, the host's context is fetched afresh and the gate settles the request
 * against it before anything is delivered.
 */
#include "Playback/Engine/Observation/PlaybackObservationCoordinator.hpp"

#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"

#include <cmath>

namespace orvan {

using Request = MPVPlaybackObservationGate::Request;

// Defined in this file alone, so code elsewhere cannot make one and has to go through create(),
// while make_shared can still call the constructor.
struct PlaybackObservationCoordinator::Construction { };

std::shared_ptr<PlaybackObservationCoordinator> PlaybackObservationCoordinator::create(std::weak_ptr<PlaybackObservationHost> host,
    std::shared_ptr<MPVCommandWorker> commands, std::shared_ptr<MPVDecoderExecutionDomain> execution,
    std::shared_ptr<PlaybackObservationFramePublications> publications)
{
    // Shared ownership is required: the read callbacks use weak_from_this(), which is empty for an
    // object no shared_ptr owns.
    return std::make_shared<PlaybackObservationCoordinator>(Construction {}, std::move(host), std::move(commands),
        std::move(execution), std::move(publications));
}

PlaybackObservationCoordinator::PlaybackObservationCoordinator(const Construction&,
    std::weak_ptr<PlaybackObservationHost> host,
    std::shared_ptr<MPVCommandWorker> commands, std::shared_ptr<MPVDecoderExecutionDomain> execution,
    std::shared_ptr<PlaybackObservationFramePublications> publications)
    : host_(std::move(host))
    , commands_(std::move(commands))
    , execution_(std::move(execution))
    , publications_(std::move(publications))
{
}

std::function<bool()> PlaybackObservationCoordinator::currency(const Gate& gate, const Request& request) const
{
    // The gate's lock and the domain's are taken one after the other, never
    // together.
    return [gate, request, execution = execution_] {
        return gate->contains(request) && execution->observationRevision() == request.scope.decoderRevision;
    };
}

void PlaybackObservationCoordinator::requestPlayback(bool telemetryOnly, bool extended, bool mediaContext,
    bool decoderConfiguration)
{
    const auto host = host_.lock();
    if (!host)
        return;
    const auto request = periodicGate_->begin(host->playbackObservationContext().scope);
    // When the gate grants no request, this reading is skipped, not queued.
    if (!request)
        return;
    const MPVPlaybackObservation::Request read {
        .telemetryOnly = telemetryOnly,
        .extended = extended,
        .mediaContext = mediaContext,
        .decoderConfiguration = decoderConfiguration,
    };
    commands_->readPlaybackObservation(read, currency(periodicGate_, *request),
        [weak = weak_from_this(), request = *request, telemetryOnly](std::optional<MPVPlaybackObservation> observation) {
            // Weak references let the coordinator and the host go away during a read; the answer
            // is then dropped.
            auto self = weak.lock();
            auto host = self ? self->host_.lock() : nullptr;
            if (!host)
                return;
            const auto context = host->playbackObservationContext();
            // complete() stands first so that the request is settled even when the reading failed
            // or reports are not accepted; placed later, the short circuit could skip it.
            if (self->periodicGate_->complete(request, context.scope) && context.canAcceptReports && observation)
                host->playbackObservationReceived(*observation, telemetryOnly);
        });
}

void PlaybackObservationCoordinator::requestPublication(std::uint64_t serial)
{
    const auto host = host_.lock();
    if (!host || !publications_)
        return;
    const auto context = host->playbackObservationContext();
    if (!context.canAcceptReports)
        return;
    // The origin is taken before the read and travels with it, so that recording can tell whether
    // the serial still means the same publication.
    const auto origin = publications_->framePublicationOrigin(serial);
    // A capture's position comes from its own evidence.
    if (!origin || origin->isDecoderBoundaryCapture())
        return;
    const auto request = publicationGate_->begin(context.publicationScope());
    if (!request)
        return;
    commands_->readPlaybackObservation({ .telemetryOnly = true }, currency(publicationGate_, *request),
        [weak = weak_from_this(), request = *request, serial, origin = *origin](
            std::optional<MPVPlaybackObservation> observation) {
            if (auto self = weak.lock())
                self->deliverPublication(request, observation, serial, origin);
        });
}

void PlaybackObservationCoordinator::deliverPublication(const Request& request,
    const std::optional<MPVPlaybackObservation>& observation, std::uint64_t serial, const FramePublicationOrigin& origin)
{
    const auto host = host_.lock();
    if (!host)
        return;
    const auto context = host->playbackObservationContext();
    // As for periodic readings, the request is settled before the other conditions are looked at.
    if (!(publicationGate_->complete(request, context.publicationScope()) && context.canAcceptReports && observation))
        return;
    const auto position = observation->doubleValue("time-pos");
    if (!position || !std::isfinite(*position))
        return;
    // The host hears of the position only once it is recorded for this very publication.
    if (publications_->recordObservedPosition(*position, serial, origin)) {
        host->publicationObservationReceived(*observation, serial, origin);
        return;
    }
    // The slot was reused while the engine was read: a newer publication
    // that nobody has placed yet may take the reading's place.
    const auto latest = publications_->latestFramePublicationSerial();
    // A publication that already has a position is not read again, which ends the chain of
    // repeated requests.
    if (!publications_->sampledPosition(latest))
        requestPublication(latest);
}

void PlaybackObservationCoordinator::requestCurrentPublication()
{
    if (!publications_)
        return;
    const auto latest = publications_->latestFramePublicationSerial();
    // Does nothing when the latest publication is already placed, so repeated calls cost no engine
    // read.
    if (!publications_->sampledPosition(latest))
        requestPublication(latest);
}

void PlaybackObservationCoordinator::requestMediaLoadReadiness(const std::string& trigger, bool supersedesRead)
{
    const auto host = host_.lock();
    if (!host)
        return;
    const auto context = host->playbackObservationContext();
    if (!context.preparingMediaLoad)
        return;
    // Cancelling first lets a trigger that makes the running read outdated start its own at once.
    if (supersedesRead)
        loadGate_->cancel();
    const auto request = loadGate_->begin(context.publicationScope());
    if (!request)
        return;
    commands_->readPlaybackObservation({ .telemetryOnly = true, .preparingMediaLoad = true },
        currency(loadGate_, *request),
        [weak = weak_from_this(), request = *request, trigger](std::optional<MPVPlaybackObservation> observation) {
            if (auto self = weak.lock())
                self->deliverMediaLoad(request, observation, trigger);
        });
}

void PlaybackObservationCoordinator::deliverMediaLoad(const Request& request,
    const std::optional<MPVPlaybackObservation>& observation, const std::string& trigger)
{
    const auto host = host_.lock();
    // A request the gate no longer holds ends here without a retry; only one still held goes on to
    // the scope check.
    if (!host || !loadGate_->contains(request))
        return;
    const auto context = host->playbackObservationContext();
    if (loadGate_->complete(request, context.publicationScope())) {
        // The load may have finished during the read, so this is asked again before delivery.
        if (context.preparingMediaLoad && observation)
            host->mediaLoadObservationReceived(*observation, trigger);
        return;
    }
    // The scope moved while the engine was read: ask again for the same
    // media, whose load may still be waiting.
    if (context.scope.media == request.scope.media)
        requestMediaLoadReadiness(readInvalidatedTrigger, false);
}

void PlaybackObservationCoordinator::cancel()
{
    // Reads already sent are not recalled; their answers still arrive and are checked against the
    // gates.
    periodicGate_->cancel();
    publicationGate_->cancel();
    loadGate_->cancel();
}

} // namespace orvan
