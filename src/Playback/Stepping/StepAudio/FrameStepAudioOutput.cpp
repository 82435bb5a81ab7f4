/*
 * Turns a volume, a mute flag and decoded samples into calls on the audio engine it owns. Volume
 * and mute are stored apart, so unmuting brings back the earlier level, and a change of either
 * recomputes the gain from both.
 */
#include "Playback/Stepping/StepAudio/FrameStepAudioOutput.hpp"

namespace orvan {

FrameStepAudioOutput::FrameStepAudioOutput(std::unique_ptr<AudioOutput> engine)
    : engine_(std::move(engine))
{
    applyGain();
}

void FrameStepAudioOutput::setVolume(double volume)
{
    volume_ = volume;
    applyGain();
}

void FrameStepAudioOutput::setMuted(bool muted)
{
    muted_ = muted;
    applyGain();
}

float FrameStepAudioOutput::gain(double volume, bool muted)
{
    // The comparison is negated so that NaN, which compares false with everything, ends up silent
    // too.
    if (muted || !(volume > 0))
        return 0;
    // The engine's volume goes above 100 (it amplifies); a snippet never
    // plays louder than its source.
    const double fraction = volume < 100 ? volume / 100 : 1;
    // A volume of 50 gives 0.5 cubed, a gain of 0.125.
    return static_cast<float>(fraction * fraction * fraction);
}

void FrameStepAudioOutput::applyGain() { engine_->setGain(gain(volume_, muted_)); }

FrameStepAudioOutput::PlayResult FrameStepAudioOutput::play(const FrameStepPCM& pcm)
{
    engine_->stopPlayer();
    auto buffer = pcm.makeBuffer();
    if (!buffer)
        return { Playing::nothingToPlay, {} };
    // Starting waits until there is a snippet to play, which also covers a play() after stop().
    if (!engine_->isRunning()) {
        if (auto error = engine_->start())
            return { Playing::outputUnavailable, std::move(*error) };
    }
    engine_->schedule(std::move(*buffer));
    engine_->play();
    return { Playing::started, {} };
}

void FrameStepAudioOutput::flush() { engine_->stopPlayer(); }

void FrameStepAudioOutput::stop()
{
    engine_->stopPlayer();
    engine_->stop();
}

} // namespace orvan
