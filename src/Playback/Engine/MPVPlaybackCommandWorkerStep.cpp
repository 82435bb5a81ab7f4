#include "Playback/Engine/MPVPauseWatch.hpp"
#include "Playback/Engine/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/MPVPrivateClient.hpp"
#include "Shared/DecimalText.hpp"

namespace orvan {

void MPVPlaybackCommandWorker::step(std::uint64_t generation, double origin, KeyboardNavigationDirection direction,
    double ordinarySpeed, StepCompletion completion)
{
    schedule<std::optional<MPVNativeStepReceipt>>(generation, std::nullopt, std::move(completion),
        [origin, direction, ordinarySpeed](MPVPlaybackCommandWorker& self, const Operation& operation)
            -> Outcome<std::optional<MPVNativeStepReceipt>> {
            const bool prepared = self.performCurrentEngineMutation(operation, [&] {
                self.set("pause", "yes", self.mpv_);
                self.set("speed", DecimalText::shortest(ordinarySpeed), self.mpv_);
                self.set("vd-queue-enable", "no", self.mpv_);
            });
            if (!prepared)
                return { std::nullopt };
            if (direction == KeyboardNavigationDirection::forward)
                return self.stepForward(operation, origin);
            return { self.stepBackward(operation, origin) };
        });
}

MPVPlaybackCommandWorker::Outcome<std::optional<MPVNativeStepReceipt>> MPVPlaybackCommandWorker::stepForward(
    const Operation& operation, double origin)
{
    const auto restoration = stepGainRestoration();
    if (restoration && (!pauseWatch_ || !*pauseWatch_))
        pauseWatch_ = std::make_unique<MPVPauseWatch>(api_, execution_, mpv_, forwardStepClientName);
    int result = MPV_ERROR_GENERIC;
    const bool sent = performCurrentEngineMutation(operation, [&] {
        if (restoration)
            set(restoration->name, dialect_.stepSilencing()->value, mpv_);
        result = command("frame-step", { "1", "mute" }, mpv_);
    });
    if (!sent)
        return { std::nullopt };
    std::function<void()> followUp;
    if (restoration)
        followUp = [this, restoration = *restoration] { finishSilencedStep(restoration); };
    if (result < 0 || !isCurrent(operation))
        return { std::nullopt, std::move(followUp) };
    const MPVNativeStepReceipt receipt {
        .ticket = execution_->begin(owner()),
        .commandID = operation.generation,
        .origin = origin,
        .direction = KeyboardNavigationDirection::forward,
    };
    return { receipt, std::move(followUp) };
}

std::optional<MPVEngineDialect::PropertyWrite> MPVPlaybackCommandWorker::stepGainRestoration()
{
    const auto silencing = dialect_.stepSilencing();
    if (!silencing)
        return std::nullopt;
    if (!stepGain_)
        stepGain_ = properties().read<std::string>(mpv_, silencing->name);
    if (!stepGain_)
        return std::nullopt;
    return MPVEngineDialect::PropertyWrite { silencing->name, *stepGain_ };
}

void MPVPlaybackCommandWorker::finishSilencedStep(const MPVEngineDialect::PropertyWrite& restoration)
{
    // The engine pauses again once the step's frame is shown. The queue stays
    // with the step until then, so nothing that resumes playback runs with
    // the step's gain.
    const auto paused = [this] { return properties().read<bool>(mpv_, "pause"); };
    pauseWatch_->awaitPause(paused, clock_, clock_.now() + silencedStepLimit);
    set(restoration.name, restoration.value, mpv_);
    // Dropped here rather than before the next step, where it would cost
    // the step's own time.
    pauseWatch_->forget();
}

std::optional<MPVNativeStepReceipt> MPVPlaybackCommandWorker::stepBackward(const Operation& operation, double origin)
{
    // Nothing lies before the first frame; a position that cannot be read
    // does not stop the attempt.
    const auto position = properties().read<double>(mpv_, "time-pos");
    if (position && *position <= 0)
        return std::nullopt;
    // The engine answers a step it cannot take with success and does
    // nothing: without a picture there is no frame to step to, and while a
    // seek is still running the step is dropped.
    if (properties().read<std::string>(mpv_, "vid") == std::optional<std::string>("no"))
        return std::nullopt;
    MPVPrivateClient client(api_, execution_, mpv_, backwardStepClientName);
    if (!client || properties().read<bool>(client.get(), "seeking") == std::optional<bool>(true))
        return std::nullopt;
    const auto boundary = stepBackAndWaitForRestart(client, operation);
    if (!boundary || !isCurrent(operation))
        return std::nullopt;
    return MPVNativeStepReceipt {
        .ticket = execution_->begin(owner()),
        .commandID = operation.generation,
        .origin = origin,
        .direction = KeyboardNavigationDirection::backward,
    };
}

} // namespace orvan
