/*
 * Plays queued buffers of float samples through an SDL audio device. The owner schedules buffers
 * and sets playing and gain, while SDL's callback pulls frames from the same queue on the device's
 * thread, so one mutex guards all of the queue's state. A process-wide object with its own mutex
 * opens and closes the devices and chooses the driver. Sound needs both a started device and a
 * playing queue; stopping clears the queue and ends playing, so play must be called again
 * afterwards.
 */
#include "Platform/AudioOutput.hpp"

#include "Platform/Log.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace orvan {

// The gain survives a clear. Playing does not, so buffers scheduled afterwards stay silent until
// setPlaying(true).
void AudioPlayerQueue::clear()
{
    std::lock_guard lock(mutex_);
    buffers_.clear();
    readFrame_ = 0;
    playing_ = false;
}

void AudioPlayerQueue::schedule(AudioBuffer buffer)
{
    if (buffer.frameCount() == 0)
        return;
    std::lock_guard lock(mutex_);
    buffers_.push_back(std::move(buffer));
}

void AudioPlayerQueue::setPlaying(bool playing)
{
    std::lock_guard lock(mutex_);
    playing_ = playing;
}

void AudioPlayerQueue::setGain(float gain)
{
    std::lock_guard lock(mutex_);
    gain_ = gain;
}

float AudioPlayerQueue::gain() const
{
    std::lock_guard lock(mutex_);
    return gain_;
}

std::int64_t AudioPlayerQueue::pendingFrames() const
{
    std::lock_guard lock(mutex_);
    // The front buffer may be partly played, so its used frames are taken off first. With buffers
    // of 1000 and 500 frames and 300 already read, the result is -300 + 1000 + 500 = 1200.
    std::int64_t frames = -readFrame_;
    for (const auto& buffer : buffers_)
        frames += buffer.frameCount();
    return frames;
}

// Runs on the audio thread and may span several buffers. For 512 frames with 200 left in the front
// buffer and 1000 in the next, it copies 200, drops the front one, copies 312 and leaves
// readFrame_ at 312.
void AudioPlayerQueue::render(float* out, std::int64_t frames)
{
    constexpr auto channels = AudioBuffer::channels;
    std::int64_t written = 0;
    {
        std::lock_guard lock(mutex_);
        while (playing_ && written < frames && !buffers_.empty()) {
            const auto& buffer = buffers_.front();
            const auto count = std::min(frames - written, buffer.frameCount() - readFrame_);
            const float* from = buffer.samples.data() + readFrame_ * channels;
            float* to = out + written * channels;
            for (std::int64_t i = 0; i < count * channels; ++i)
                to[i] = from[i] * gain_;
            written += count;
            readFrame_ += count;
            // readFrame_ counts within the front buffer only, so it must return to 0 when that
            // buffer goes.
            if (readFrame_ == buffer.frameCount()) {
                buffers_.pop_front();
                readFrame_ = 0;
            }
        }
    }
    // SDL expects the callback to fill the whole stream. What the queue could not supply becomes
    // silence, which is all of it while not playing.
    std::fill(out + written * channels, out + frames * channels, 0.0f);
}

namespace {

// The process's SDL audio: initialised once, by the first device opened, and
// switched to the dummy driver when no device opens while none of ours is
// open (switching drivers would cut off an open one).
class SDLAudio {
public:
    static SDLAudio& shared()
    {
        static SDLAudio audio;
        return audio;
    }

    SDL_AudioDeviceID open(AudioPlayerQueue* player, std::string& error)
    {
        std::lock_guard lock(mutex_);
        // A failed initialisation is tried again at the next open.
        if (!initialised_)
            initialise(nullptr);
        if (auto device = openDevice(player))
            return device;
        // Copied at once, since later SDL calls may replace SDL's message.
        error = SDL_GetError();
        if (driver_ == "dummy" || openDevices_ > 0)
            return 0;
        Log::debug("audio output: no device opens with the " + (driver_.empty() ? "system" : driver_)
            + " driver (" + error + "); using the dummy driver");
        if (initialised_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialise("dummy");
        if (auto device = openDevice(player))
            return device;
        error = SDL_GetError();
        return 0;
    }

    void close(SDL_AudioDeviceID device)
    {
        // Closing waits for a running callback while this mutex is held. That cannot deadlock, as
        // the callback takes only the queue's mutex.
        std::lock_guard lock(mutex_);
        SDL_CloseAudioDevice(device);
        --openDevices_;
    }

    std::string driver()
    {
        std::lock_guard lock(mutex_);
        return driver_;
    }

private:
    void initialise(const char* driver)
    {
        // The program handles its own signals; SDL would otherwise install
        // handlers for SIGINT and SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The override priority makes the choice win over a driver named in the environment. The
        // hint must be set before the subsystem starts, which is when SDL reads it.
        if (driver)
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        const char* current = initialised_ ? SDL_GetCurrentAudioDriver() : nullptr;
        driver_ = current ? current : "";
    }

    // The caller must hold the mutex, as this changes the count of open devices.
    SDL_AudioDeviceID openDevice(AudioPlayerQueue* player)
    {
        if (!initialised_)
            return 0;
        SDL_AudioSpec wanted {};
        wanted.freq = AudioBuffer::sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = AudioBuffer::channels;
        wanted.samples = 512; // about 11 ms: a step's snippet starts at once
        wanted.callback = &SDLAudio::render;
        wanted.userdata = player;
        SDL_AudioSpec obtained {};
        // No changes allowed: SDL converts to whatever the device wants.
        const auto device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device != 0)
            ++openDevices_;
        return device;
    }

    static void render(void* userdata, Uint8* stream, int length)
    {
        // SDL gives the length in bytes. With two channels, for instance, 4096 bytes are 4096 / 8
        // = 512 frames.
        const auto frames = length / static_cast<int>(sizeof(float) * AudioBuffer::channels);
        static_cast<AudioPlayerQueue*>(userdata)->render(reinterpret_cast<float*>(stream), frames);
    }

    std::mutex mutex_;
    bool initialised_ = false;
    std::string driver_;
    int openDevices_ = 0;
};

} // namespace

SystemAudioOutput::SystemAudioOutput()
    : player_(std::make_unique<AudioPlayerQueue>())
{
}

// The device must be closed before the queue is destroyed, because its callback holds a plain
// pointer to the queue.
SystemAudioOutput::~SystemAudioOutput() { stop(); }

bool SystemAudioOutput::isRunning() const { return device_ != 0; }

std::optional<std::string> SystemAudioOutput::start()
{
    if (device_ != 0)
        return std::nullopt;
    std::string error;
    device_ = SDLAudio::shared().open(player_.get(), error);
    if (device_ == 0)
        return "no sound device opens: " + error;
    // SDL opens a device paused. From here the callback runs, giving silence until the queue
    // plays.
    SDL_PauseAudioDevice(device_, 0);
    return std::nullopt;
}

void SystemAudioOutput::stop()
{
    stopPlayer();
    if (device_ == 0)
        return;
    // Closing waits for the device's thread, so no callback runs afterwards.
    SDLAudio::shared().close(device_);
    device_ = 0;
}

void SystemAudioOutput::stopPlayer() { player_->clear(); }

void SystemAudioOutput::schedule(AudioBuffer buffer) { player_->schedule(std::move(buffer)); }

void SystemAudioOutput::play() { player_->setPlaying(true); }

void SystemAudioOutput::setGain(float gain) { player_->setGain(gain); }

std::string SystemAudioOutput::driverName() { return SDLAudio::shared().driver(); }

} // namespace orvan
