#include "Playback/Engine/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/MPVPrivateClient.hpp"
#include "Shared/DecimalText.hpp"

namespace orvan {

namespace {

// Between two looks at whether a silenced step has stopped.
constexpr double stopPollInterval = 0.005;

} // namespace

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
    // The gain to give back once the step has stopped; none where the step
    // silences itself or the gain cannot be read.
    const auto silencing = dialect_.stepSilencing();
    std::optional<MPVEngineDialect::PropertyWrite> restoration;
    if (silencing) {
        if (auto gain = properties().read<std::string>(mpv_, silencing->name))
            restoration = MPVEngineDialect::PropertyWrite { silencing->name, std::move(*gain) };
    }
    int result = MPV_ERROR_GENERIC;
    const bool sent = performCurrentEngineMutation(operation, [&] {
        if (restoration)
            set(silencing->name, silencing->value, mpv_);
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

void MPVPlaybackCommandWorker::finishSilencedStep(const MPVEngineDialect::PropertyWrite& restoration)
{
    // The engine pauses again once the step's frame is shown. The queue stays
    // with the step until then, so no later request reads the silenced gain
    // as the one to restore. The private client only paces the looks.
    MPVPrivateClient pacer(api_, execution_, mpv_, forwardStepClientName);
    const double limit = clock_.now() + silencedStepLimit;
    while (pacer && clock_.now() < limit) {
        const auto paused = properties().read<bool>(mpv_, "pause");
        if (!paused || *paused)
            break;
        api_.waitEvent(pacer.get(), stopPollInterval);
    }
    set(restoration.name, restoration.value, mpv_);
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
