#include "Playback/Controller/LibMPVPlaybackController.hpp"

#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Decoder/MPVHardwareDecoding.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenMovement.hpp"
#include "Policy/AppPolicy.hpp"

#include <string>

// The engine's hardware decoding, put back some time after playback was
// handed back to the engine. Frame-exact work may leave the engine decoding
// another way; once playback has run on the engine's clock for a while the
// engine is returned to the mode it was started with. Every step checks that
// the same media, transport, decoder pipeline and decoder revision are still
// in place, so a restoration never lands on playback that has moved on.
namespace orvan {

namespace {

// A revision that moves during every read (a stretch of seeks, say) would
// otherwise keep the restoration reading for as long as it lasts.
constexpr int hardwareRestorationAttempts = 3;

} // namespace

// What one attempt found in place when it began.
struct LibMPVPlaybackController::HardwareRestorationAttempt {
    MediaSessionID mediaSession;
    TransportGeneration transportGeneration;
    std::optional<std::uint64_t> pipelineLineageID;
    std::uint64_t decoderRevision = 0;
    int number = 1;
};

void LibMPVPlaybackController::scheduleHardwareDecodingRestoration()
{
    cancelHardwareDecodingRestoration();
    if (!core_->state().hasVideo()) {
        return;
    }
    hardwareRestorationTimer_ = scheduler_.after(AppPolicy::Playback::KeyboardNavigation::hardwareRestorationDelay(),
        [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->hardwareRestorationTimerFired();
            }
        });
}

// A replaced or cancelled timer never fires, so the one firing is the armed
// one; it is forgotten before anything is judged.
void LibMPVPlaybackController::hardwareRestorationTimerFired()
{
    hardwareRestorationTimer_ = Timer();
    if (playsOnTheEngineClock()) {
        restoreHardwareDecodingIfCurrent();
    }
}

bool LibMPVPlaybackController::playsOnTheEngineClock()
{
    return positionProjection(std::nullopt).state.as<EngineDrivenPlaybackSession>() && !core_->state().isPaused;
}

void LibMPVPlaybackController::restoreHardwareDecodingIfCurrent(int attempt)
{
    const auto& transport = mediaSession().transport();
    const HardwareRestorationAttempt captured {
        .mediaSession = transport.mediaSessionID(),
        .transportGeneration = transport.transportGeneration(),
        .pipelineLineageID = engineDrivenMovement().pipelineLineageID(),
        .decoderRevision = decoderExecution_->observationRevision(),
        .number = attempt,
    };
    commandWorker().readProperty(
        MPVPlaybackProperty::string("hwdec"),
        [domain = decoderExecution_, revision = captured.decoderRevision] {
            return domain->observationRevision() == revision;
        },
        [weak = weak_from_this(), captured](std::optional<MPVPlaybackPropertyValue> value) {
            if (const auto self = weak.lock()) {
                self->hardwareDecodingRead(captured, value);
            }
        });
}

void LibMPVPlaybackController::hardwareDecodingRead(const HardwareRestorationAttempt& attempt,
    const std::optional<MPVPlaybackPropertyValue>& value)
{
    const auto& transport = mediaSession().transport();
    if (!engine_->handle() || transport.mediaSessionID() != attempt.mediaSession
        || transport.transportGeneration() != attempt.transportGeneration
        || engineDrivenMovement().pipelineLineageID() != attempt.pipelineLineageID || !playsOnTheEngineClock()) {
        return;
    }
    // The read may describe a decoder that has changed since: read again.
    if (decoderExecution_->observationRevision() != attempt.decoderRevision) {
        if (attempt.number < hardwareRestorationAttempts) {
            restoreHardwareDecodingIfCurrent(attempt.number + 1);
        }
        return;
    }
    const std::string mode(MPVHardwareDecoding::mode());
    const auto* current = value ? std::get_if<std::string>(&*value) : nullptr;
    if (current && *current == mode) {
        return;
    }
    // The write changes how pictures are decoded: nothing may continue the
    // pipeline that decoded the old way.
    engineDrivenMovement().invalidatePipeline();
    stablePauseTransition_->invalidateContinuation();
    engine_->writeProperty("hwdec", mode);
}

} // namespace orvan
