#pragma once

#include "Platform/Sound/AudioOutput.hpp"
#include "Playback/Stepping/StepAudio/FrameStepPCM.hpp"

#include <memory>
#include <string>

namespace orvan {

// Plays one step's snippet at a time through the audio output, at the
// engine's volume. Used only on the audio preview's state queue.
class FrameStepAudioOutput final {
public:
    enum class Playing {
        // The snippet was scheduled and the player started.
        started,
        // There was nothing to play; nothing sounds.
        nothingToPlay,
        // The output could not start; nothing sounds.
        outputUnavailable,
    };
    struct PlayResult {
        Playing playing = Playing::nothingToPlay;
        // Why the output could not start.
        std::string error;
    };

    explicit FrameStepAudioOutput(std::unique_ptr<AudioOutput> engine = std::make_unique<SystemAudioOutput>());

    // The engine's volume on its 0 to 100 scale.
    void setVolume(double volume);
    void setMuted(bool muted);
    double volume() const { return volume_; }
    bool muted() const { return muted_; }

    // The player's gain: the cube of the volume's fraction, so that it follows
    // the engine's loudness curve; 0 when muted. Volumes below 0 (or not
    // numbers) count as 0 and volumes above 100 as 100.
    static float gain(double volume, bool muted);

    // Plays the samples once, from their beginning, cutting off whatever
    // played before.
    PlayResult play(const FrameStepPCM& pcm);
    // Stops the player.
    void flush();
    // Stops the player, then the output.
    void stop();

    AudioOutput& engine() { return *engine_; }

private:
    void applyGain();

    std::unique_ptr<AudioOutput> engine_;
    double volume_ = 100;
    bool muted_ = false;
};

} // namespace orvan
