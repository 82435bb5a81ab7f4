#include "Playback/Controller/Engine/MPVHardwareDecodingRestoration.hpp"

#include "Playback/Controller/Engine/MPVEngineSession.hpp"
#include "Playback/Controller/PlaybackTeardown.hpp"
#include "Playback/Engine/Commands/MPVCommandWorker.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Engine/Decoder/MPVHardwareDecoding.hpp"
#include "Playback/Model/State/PlaybackCoreReading.hpp"
#include "Policy/AppPolicy.hpp"

#include <string>

namespace orvan {

namespace {

// A revision that moves during every read (a stretch of seeks, say) would
// otherwise keep the restoration reading for as long as it lasts.
constexpr int restorationAttempts = 3;

} // namespace

// What one attempt found in place when it began.
struct MPVHardwareDecodingRestoration::Attempt {
    HardwareDecodingRestorationHost::Scope scope;
    std::uint64_t decoderRevision = 0;
    int number = 1;
};

MPVHardwareDecodingRestoration::MPVHardwareDecodingRestoration(Collaborators collaborators)
    : callbackHold_(std::shared_ptr<MPVHardwareDecodingRestoration>(collaborators.host.lock(), this))
    , host_(*collaborators.host.lock())
    , teardown_(collaborators.teardown)
    , engine_(collaborators.engine)
    , core_(collaborators.core)
    , scheduler_(collaborators.scheduler)
    , decoderExecution_(std::move(collaborators.decoderExecution))
{
}

void MPVHardwareDecodingRestoration::schedule()
{
    cancel();
    if (!core_.state().hasVideo()) {
        return;
    }
    timer_ = scheduler_.after(AppPolicy::Playback::KeyboardNavigation::hardwareRestorationDelay(),
        [weak = callbackHold_] {
            if (const auto self = weak.lock()) {
                self->timerFired();
            }
        });
}

// A replaced or cancelled timer never fires, so the one firing is the armed
// one; it is forgotten before anything is judged.
void MPVHardwareDecodingRestoration::timerFired()
{
    timer_ = Timer();
    if (playsOnTheEngineClock()) {
        restoreIfCurrent();
    }
}

bool MPVHardwareDecodingRestoration::playsOnTheEngineClock()
{
    return host_.followsEngineDrivenMovement() && !core_.state().isPaused;
}

void MPVHardwareDecodingRestoration::restoreIfCurrent(int attempt)
{
    const Attempt captured {
        .scope = host_.restorationScope(),
        .decoderRevision = decoderExecution_->observationRevision(),
        .number = attempt,
    };
    engine_.commands().readProperty(
        MPVPlaybackProperty::string("hwdec"),
        [domain = decoderExecution_, revision = captured.decoderRevision] {
            return domain->observationRevision() == revision;
        },
        [weak = callbackHold_, captured](std::optional<MPVPlaybackPropertyValue> value) {
            if (const auto self = weak.lock()) {
                self->decodingRead(captured, value);
            }
        });
}

void MPVHardwareDecodingRestoration::decodingRead(const Attempt& attempt,
    const std::optional<MPVPlaybackPropertyValue>& value)
{
    if (!engine_.handle() || host_.restorationScope() != attempt.scope || !playsOnTheEngineClock()) {
        return;
    }
    // The read may describe a decoder that has changed since: read again.
    if (decoderExecution_->observationRevision() != attempt.decoderRevision) {
        if (attempt.number < restorationAttempts) {
            restoreIfCurrent(attempt.number + 1);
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
    teardown_.dropEnginePipeline();
    engine_.writeProperty("hwdec", mode);
}

} // namespace orvan
