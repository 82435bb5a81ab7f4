#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

// Sound as the output plays it: 48 kHz, stereo, 32-bit float, interleaved
// (left, right, left, right …).
struct AudioBuffer {
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    std::vector<float> samples;

    std::int64_t frameCount() const { return static_cast<std::int64_t>(samples.size() / channels); }
    bool operator==(const AudioBuffer&) const = default;
};

// A sound device with one player on it. The device runs or is stopped; the
// player plays the buffers scheduled on it, one after another, at its gain,
// and plays silence once they are used up.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    virtual bool isRunning() const = 0;
    // Starts the device; the reason when it cannot.
    virtual std::optional<std::string> start() = 0;
    // Stops the player, then the device.
    virtual void stop() = 0;

    // Drops everything scheduled and stops playing.
    virtual void stopPlayer() = 0;
    virtual void schedule(AudioBuffer buffer) = 0;
    virtual void play() = 0;
    // A linear factor applied as the samples are played, so a change reaches
    // what is already scheduled.
    virtual void setGain(float gain) = 0;
};

// What the player holds: the scheduled buffers, how far the first is played,
// whether it plays and at what gain. `render` is what the device asks for each
// period; everything is guarded by one mutex, held only while copying.
class AudioPlayerQueue final {
public:
    void clear();
    void schedule(AudioBuffer buffer);
    void setPlaying(bool playing);
    void setGain(float gain);
    // Frames scheduled that have not been rendered yet.
    std::int64_t pendingFrames() const;
    // Fills `frames` interleaved stereo frames: scheduled sound while playing,
    // silence after it and while stopped.
    void render(float* out, std::int64_t frames);

private:
    mutable std::mutex mutex_;
    std::deque<AudioBuffer> buffers_;
    std::int64_t readFrame_ = 0;
    bool playing_ = false;
    float gain_ = 1;
};

// The system's sound output through SDL2. Running outputs share the
// process's one device, which mixes their players. The first device opened
// chooses the driver for the process: the system's (PulseAudio, PipeWire,
// ALSA …), or, when no device of it can be opened, SDL's "dummy" driver,
// which consumes sound in real time without playing it, so a machine without
// sound hardware runs the same path.
class SystemAudioOutput final : public AudioOutput {
public:
    SystemAudioOutput();
    ~SystemAudioOutput() override;
    SystemAudioOutput(const SystemAudioOutput&) = delete;
    SystemAudioOutput& operator=(const SystemAudioOutput&) = delete;

    bool isRunning() const override;
    std::optional<std::string> start() override;
    void stop() override;
    void stopPlayer() override;
    void schedule(AudioBuffer buffer) override;
    void play() override;
    void setGain(float gain) override;

    std::int64_t pendingFrames() const { return player_->pendingFrames(); }
    // The SDL driver the process's devices use ("dummy" after the fallback),
    // empty before the first device opened.
    static std::string driverName();

private:
    // Read by the device's thread while the output runs.
    std::unique_ptr<AudioPlayerQueue> player_;
    bool running_ = false;
};

} // namespace orvan
