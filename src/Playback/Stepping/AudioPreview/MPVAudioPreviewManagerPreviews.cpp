// The two kinds of preview the manager gives the sound to: range previews of
// decoded step audio, and the continuous preview on the audio-only engine.
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Stepping/AudioPreview/MPVAudioPreviewManager.hpp"
#include "Playback/Stepping/AudioPreview/MPVTrackingAudio.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/DecimalText.hpp"

#include <cmath>

namespace orvan {

// Range previews.

void MPVAudioPreviewManager::playRange(double from, double through, std::optional<std::uint64_t> operationID)
{
    // Tested before anything is queued, so an unplayable range leaves the current owner and its
    // sound as they are.
    if (!AudioPreviewRange { from, through }.isPlayable())
        return;
    onQueue([from, through, operationID](MPVAudioPreviewManager& self) { self.beginRange(from, through, operationID); });
}

// Claims the sound for a new generation first and decodes afterwards. The samples come back
// through finishRange, which plays them only while that generation still owns the sound.
void MPVAudioPreviewManager::beginRange(double from, double through, std::optional<std::uint64_t> operationID)
{
    if (!source_)
        return;
    // One range following another only needs its queued sound dropped, because the owner is
    // replaced just below. In the other cases, a continuous owner or none, revokeOwner runs
    // instead.
    if (owner_ && std::holds_alternative<RangeOwner>(*owner_))
        rangeOutput().flush(); // the snippet in progress is cut off
    else
        revokeOwner(true);
    ++nextGeneration_;
    const std::uint64_t generation = nextGeneration_;
    owner_ = RangeOwner { generation };

    // The source is copied into the task, so the decode queue never reads source_ while the
    // manager's queue may change it. The weak pointer keeps a waiting decode from holding the
    // manager alive.
    decodeQueue_->async([weak = weak_from_this(), source = *source_, generation, from, through, operationID] {
        auto self = weak.lock();
        if (!self)
            return;
        const double startedAt = self->clock_.now();
        // Asked for every packet: a newer preview ends this decode at once.
        const auto isCurrent = [weak, generation] {
            auto manager = weak.lock();
            if (!manager)
                return false;
            bool current = false;
            // The owner is read on the manager's queue, where it also changes. The decode blocks
            // for the answer, so this must not run on that queue itself, or it would wait for
            // itself.
            manager->queue_->sync([&] { current = manager->ownerIs(RangeOwner { generation }); });
            return current;
        };
        auto samples = self->decoder_.samples(source, AudioPreviewRange { from, through }, isCurrent);
        self->onQueue([generation, samples = std::move(samples), from, through, operationID, startedAt](
                          MPVAudioPreviewManager& manager) mutable {
            manager.finishRange(generation, std::move(samples), from, through, operationID, startedAt);
        });
    });
}

void MPVAudioPreviewManager::finishRange(std::uint64_t generation, FrameStepAudioDecoder::Samples samples,
    double from, double through, std::optional<std::uint64_t> operationID, double decodeStartedAt)
{
    // A decode can end after its range was replaced or stopped. A result of generation 4 that
    // arrives while generation 5 owns the sound is dropped here and leaves the newer preview
    // untouched.
    if (!ownerIs(RangeOwner { generation }))
        return;
    auto& trace = PlaybackTrace::shared();
    // Without samples the range gives the sound up at once; otherwise a preview that will never be
    // heard would remain the owner.
    if (!samples.pcm) {
        revokeOwner(true);
        trace.record(PlaybackTraceCategory::audioPreview, "audioPreview.unavailable",
            PlaybackTraceEvent { .operationID = operationID, .generationID = generation });
        return;
    }
    // Only an output that reports it has started counts as playing. With other answers the sound
    // is given up, and no start is recorded.
    if (rangeOutput().play(*samples.pcm).playing != FrameStepAudioOutput::Playing::started) {
        revokeOwner(true);
        return;
    }
    // The record is built after play has returned, so decodeDuration covers the decode, the hop
    // back to the manager's queue and the start of the output.
    trace.record(PlaybackTraceCategory::audioPreview, "audioPreview.started", [&] {
        return PlaybackTraceEvent {
            .operationID = operationID,
            .generationID = generation,
            .position = from,
            .payload = {
                { "intervalEnd", through },
                { "direction", AudioPreviewRange { from, through }.mpvDirection() },
                { "sampleFrames", samples.pcm->frameCount() },
                { "decodeDuration", clock_.now() - decodeStartedAt },
            },
        };
    });
}

void MPVAudioPreviewManager::stopRange()
{
    onQueue([](MPVAudioPreviewManager& self) {
        // Only a range is stopped, so a late stop from frame stepping cannot silence a continuous
        // preview that has taken over since.
        if (self.owner_ && std::holds_alternative<RangeOwner>(*self.owner_))
            self.revokeOwner(true);
    });
}

// The continuous preview.

void MPVAudioPreviewManager::startContinuous(double signedRate, double position, OwnershipChanged ownershipChanged)
{
    // The callback is answered with false even when the manager is gone, so the caller is not left
    // waiting for a decision. That is why the task handles a failed lock itself.
    queue_->async([weak = weak_from_this(), signedRate, position, ownershipChanged = std::move(ownershipChanged)]() mutable {
        if (auto self = weak.lock())
            self->performStartContinuous(signedRate, position, std::move(ownershipChanged));
        else
            notify(std::move(ownershipChanged), false);
    });
}

// Accepts a file that is still loading: the request then waits as StartingContinuousOwner, and
// startReadyContinuousPreview does nothing until the file is ready.
void MPVAudioPreviewManager::performStartContinuous(
    double signedRate, double position, OwnershipChanged ownershipChanged)
{
    const bool fileUsable = fileLoad_ == FileLoad::loading || fileLoad_ == FileLoad::ready;
    // A rate of zero has no direction, and a non-finite value cannot be sought or played. The
    // refusal comes before revokeOwner, so whoever has the sound now keeps it.
    if (!fileUsable || signedRate == 0 || !std::isfinite(signedRate) || !std::isfinite(position)) {
        notify(std::move(ownershipChanged), false);
        return;
    }
    // The previous owner is revoked while continuousOwnershipChanged_ still holds its own
    // callback. Storing the new callback first would mix the two up.
    revokeOwner(false);
    continuousOwnershipChanged_ = std::move(ownershipChanged);
    ++nextGeneration_;
    owner_ = StartingContinuousOwner { nextGeneration_, signedRate, position };
    startReadyContinuousPreview();
}

void MPVAudioPreviewManager::startReadyContinuousPreview()
{
    // Calling this too early or a second time does no harm: without a ready file it returns, and
    // once the owner is a ContinuousOwner there is no starting owner left to find.
    if (!mpv_ || fileLoad_ != FileLoad::ready || !owner_)
        return;
    const auto* starting = std::get_if<StartingContinuousOwner>(&*owner_);
    if (!starting)
        return;
    // Copied because the assignment to owner_ below destroys the value that starting points to.
    const StartingContinuousOwner start = *starting;
    owner_ = ContinuousOwner { start.generation };
    continuousRate_ = start.rate;

    set("pause", "yes");
    set("audio-pitch-correction", "yes");
    set("speed", DecimalText::shortest(MPVTrackingAudio::speed(start.rate)));
    set("af", MPVTrackingAudio::pitchPreservingFilter());
    applyDirection(start.rate, start.position);

    PlaybackTrace::shared().record(PlaybackTraceCategory::audioPreview, "audioContinuous.started", [&] {
        return PlaybackTraceEvent {
            .generationID = start.generation,
            .position = start.position,
            .payload = { { "rate", start.rate } },
        };
    });
    // The callback is not moved away here, because it is needed again when the preview loses the
    // sound.
    notify(continuousOwnershipChanged_, true);
    scheduleHealthCheck(ContinuousOwner { start.generation });
}

// Expects a paused engine, which both callers see to. The direction is set before the seek and the
// pause is lifted last, so sound resumes from the new position the right way. The sign is used
// here and the magnitude in speed: a rate of -1 plays backward at speed 1.
void MPVAudioPreviewManager::applyDirection(double signedRate, double position)
{
    set("play-direction", signedRate < 0 ? "backward" : "forward");
    command({ "seek", DecimalText::shortest(position), "absolute+exact" });
    set("pause", "no");
}

void MPVAudioPreviewManager::updateContinuousRate(double signedRate, double position)
{
    onQueue([signedRate, position](MPVAudioPreviewManager& self) {
        self.performUpdateContinuousRate(signedRate, position);
    });
}

void MPVAudioPreviewManager::performUpdateContinuousRate(double signedRate, double position)
{
    if (!mpv_ || signedRate == 0 || !std::isfinite(signedRate) || !std::isfinite(position) || !owner_)
        return;
    if (auto* starting = std::get_if<StartingContinuousOwner>(&*owner_)) {
        // The generation stays: the preview begins with the latest values.
        starting->rate = signedRate;
        starting->position = position;
        return;
    }
    // An unchanged rate is ignored together with its position, so the engine runs on without a
    // seek. A change from 1 to -1 pauses, sets the speed and seeks to the given position.
    if (!std::holds_alternative<ContinuousOwner>(*owner_) || signedRate == continuousRate_)
        return;
    continuousRate_ = signedRate;
    set("pause", "yes");
    set("speed", DecimalText::shortest(MPVTrackingAudio::speed(signedRate)));
    applyDirection(signedRate, position);
    PlaybackTrace::shared().record(PlaybackTraceCategory::audioPreview, "audioContinuous.rateChanged",
        [&] { return PlaybackTraceEvent { .position = position, .payload = { { "rate", signedRate } } }; });
}

void MPVAudioPreviewManager::stopContinuous()
{
    onQueue([](MPVAudioPreviewManager& self) {
        // Covers a preview that is still starting as well as one that is playing, and leaves a
        // range alone.
        if (self.owner_ && !std::holds_alternative<RangeOwner>(*self.owner_))
            self.revokeOwner(true);
    });
}

void MPVAudioPreviewManager::scheduleHealthCheck(ContinuousOwner token)
{
    const double interval = AppPolicy::Playback::AudioContinuousPreview::healthCheckInterval();
    // An interval that is no time at all would check without pause.
    if (!std::isfinite(interval) || !(interval > 0))
        return;
    // Each call arranges a single check, and checkHealth arranges the next, so the chain ends by
    // itself when a check returns early.
    queue_->asyncAfter(interval,
        [weak = weak_from_this(), token] {
            if (auto self = weak.lock())
                self->checkHealth(token);
        });
}

// Observes and reports; it never restarts, re-seeks or corrects the preview.
void MPVAudioPreviewManager::checkHealth(ContinuousOwner token)
{
    // The token carries its generation, so a check left over from an earlier preview ends its
    // chain here, even if another continuous preview is playing by then.
    if (!mpv_ || !ownerIs(token))
        return;
    updateNativeDiagnostics();
    // Tested again because the handle is passed straight to the engine below and another call has
    // run since the first test.
    if (!mpv_)
        return;
    double enginePosition = 0;
    // The engine reports failure as a negative number. The sample is then recorded without a
    // position, not with the initial 0.
    const bool read = api_.getPropertyDouble(mpv_.get(), "time-pos", &enginePosition) >= 0;
    PlaybackTrace::shared().record(PlaybackTraceCategory::audioPreview, "audioContinuous.healthSampled", [&] {
        return PlaybackTraceEvent {
            .position = read ? std::optional(enginePosition) : std::nullopt,
            .payload = { { "rate", continuousRate_ } },
        };
    });
    if (ownerIs(token))
        scheduleHealthCheck(token);
}

} // namespace orvan
