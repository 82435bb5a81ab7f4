#include "Playback/Engine/Client/PrivateClients/MPVPauseWatch.hpp"
#include "Playback/Engine/Client/PrivateClients/MPVPrivateClient.hpp"
#include "Playback/Engine/Commands/Playback/MPVPlaybackCommandWorker.hpp"
#include "Playback/Engine/Commands/Seeking/MPVDemuxerSeekReach.hpp"
#include "Shared/DecimalText.hpp"

#include <algorithm>
#include <cmath>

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
            if (const auto target = self.stepTargetAtPictureEnd(direction)) {
                if (!*target)
                    return { std::nullopt };
                return { self.stepBySeeking(operation, origin, direction, **target) };
            }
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
    forgetShownPicture();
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
        .shownOrigin = std::nullopt,
        .landedPicture = std::nullopt,
    };
    return { receipt, std::move(followUp) };
}

std::optional<VideoStreamEnd> MPVPlaybackCommandWorker::videoStreamEnd()
{
    const auto path = properties().read<std::string>(mpv_, "path");
    if (!path)
        return std::nullopt;
    if (!videoStreamEnd_ || videoStreamEnd_->first != *path)
        videoStreamEnd_.emplace(*path, VideoStreamEnd::read(*path));
    return videoStreamEnd_->second;
}

std::optional<std::optional<double>> MPVPlaybackCommandWorker::stepTargetAtPictureEnd(
    KeyboardNavigationDirection direction)
{
    // Past its last picture the engine's clock follows the sound: a native
    // step onto the last picture stops the clock wherever the sound is, a
    // step forward from it would run on with the sound until the sound ends,
    // and the engine's step back starts from the sound's time, not the
    // picture's. So the last picture is reached by an exact seek to its own
    // time, a forward step from it has nowhere to go, and a backward one goes
    // to the picture before it by an exact seek to that picture's time.
    const auto end = videoStreamEnd();
    const auto shown = shownPicture();
    if (!end || !shown)
        return std::nullopt;
    const double beforeLast = end->lastFrameTime - end->frameInterval;
    const bool forward = direction == KeyboardNavigationDirection::forward;
    // Up to the time of the picture before the last (an exact seek lands on
    // the first picture at or after its target), the engine steps natively;
    // after it only the last is shown.
    if (*shown < beforeLast - MPVDemuxerSeekReach::tolerance)
        return std::nullopt;
    if (*shown <= beforeLast + MPVDemuxerSeekReach::tolerance)
        return forward ? std::optional<std::optional<double>>(end->lastFrameTime) : std::nullopt;
    if (forward)
        return std::optional<double>();
    return std::optional<double>(std::max(beforeLast, 0.0));
}

std::optional<double> MPVPlaybackCommandWorker::shownPicture() const
{
    const auto position = properties().read<double>(mpv_, "time-pos");
    const auto& known = execution_->shownPicture;
    if (!position || !known || properties().read<std::string>(mpv_, "path") != std::optional(known->path))
        return position;
    return std::max(*position, known->time);
}

void MPVPlaybackCommandWorker::rememberShownPicture(double time)
{
    if (const auto path = properties().read<std::string>(mpv_, "path"))
        execution_->shownPicture = MPVDecoderExecutionDomain::ShownPicture { *path, time };
    else
        forgetShownPicture();
}

void MPVPlaybackCommandWorker::forgetShownPicture() { execution_->shownPicture.reset(); }

std::optional<MPVNativeStepReceipt> MPVPlaybackCommandWorker::stepBySeeking(
    const Operation& operation, double origin, KeyboardNavigationDirection direction, double target)
{
    // A step back from the last picture began on it, whatever the engine's
    // clock said.
    const auto end = direction == KeyboardNavigationDirection::backward ? videoStreamEnd() : std::nullopt;
    const auto shown = end ? std::optional<double>(end->lastFrameTime) : std::nullopt;
    MPVPrivateClient client(api_, execution_, mpv_,
        direction == KeyboardNavigationDirection::forward ? forwardStepClientName : backwardStepClientName);
    if (!client || properties().read<bool>(client.get(), "seeking") == std::optional<bool>(true))
        return std::nullopt;
    const auto boundary = seekExactlyAndWaitForRestart(target, client, operation, std::nullopt, false);
    if (!boundary || !isCurrent(operation))
        return std::nullopt;
    return MPVNativeStepReceipt {
        .ticket = execution_->begin(owner()),
        .commandID = operation.generation,
        .origin = origin,
        .direction = direction,
        .shownOrigin = shown,
        .landedPicture = target,
    };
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
        .shownOrigin = std::nullopt,
        .landedPicture = std::nullopt,
    };
}

} // namespace orvan
