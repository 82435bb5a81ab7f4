#include "Platform/Sound/AudioOutput.hpp"

#include "Platform/Log.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace orvan {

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

std::int64_t AudioPlayerQueue::pendingFrames() const
{
    std::lock_guard lock(mutex_);
    std::int64_t frames = -readFrame_;
    for (const auto& buffer : buffers_)
        frames += buffer.frameCount();
    return frames;
}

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
            if (readFrame_ == buffer.frameCount()) {
                buffers_.pop_front();
                readFrame_ = 0;
            }
        }
    }
    std::fill(out + written * channels, out + frames * channels, 0.0f);
}

namespace {

// The process's one sound device, shared by every running output: SDL's
// dummy driver opens only one device, and a real one need not open several
// for a short snippet each. The device mixes the players attached to it; it
// opens with the first and closes after the last. The first device chooses
// the driver: the system's, or the dummy one when none of its devices opens.
class SDLAudio {
public:
    static SDLAudio& shared()
    {
        static SDLAudio audio;
        return audio;
    }

    std::optional<std::string> attach(AudioPlayerQueue* player)
    {
        std::lock_guard deviceLock(deviceMutex_);
        if (device_ == 0) {
            if (auto error = openDevice())
                return error;
        }
        std::lock_guard lock(playersMutex_);
        players_.push_back(player);
        return std::nullopt;
    }

    void detach(AudioPlayerQueue* player)
    {
        std::lock_guard deviceLock(deviceMutex_);
        {
            std::lock_guard lock(playersMutex_);
            std::erase(players_, player);
            if (!players_.empty())
                return;
        }
        // Closing waits for the device's thread, which takes the players'
        // lock: it must not be held here.
        if (device_ != 0)
            SDL_CloseAudioDevice(device_);
        device_ = 0;
    }

    std::string driver()
    {
        std::lock_guard deviceLock(deviceMutex_);
        return driver_;
    }

private:
    std::optional<std::string> openDevice()
    {
        if (!initialised_)
            initialise(nullptr);
        if (tryOpen())
            return std::nullopt;
        const std::string error = initialised_ ? SDL_GetError() : "SDL audio does not initialise";
        if (driver_ == "dummy")
            return error;
        Log::debug("audio output: no device opens with the " + (driver_.empty() ? "system's" : driver_)
            + " driver (" + error + "); using the dummy driver");
        if (initialised_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialise("dummy");
        if (tryOpen())
            return std::nullopt;
        return std::string(SDL_GetError());
    }

    void initialise(const char* driver)
    {
        // The program handles its own signals; SDL would otherwise install
        // handlers for SIGINT and SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (driver)
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        initialised_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        const char* current = initialised_ ? SDL_GetCurrentAudioDriver() : nullptr;
        driver_ = current ? current : "";
    }

    bool tryOpen()
    {
        if (!initialised_)
            return false;
        SDL_AudioSpec wanted {};
        wanted.freq = AudioBuffer::sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = AudioBuffer::channels;
        wanted.samples = 512; // about 11 ms: a step's snippet starts at once
        wanted.callback = &SDLAudio::render;
        wanted.userdata = this;
        SDL_AudioSpec obtained {};
        // No changes allowed: SDL converts to whatever the device wants.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (device_ == 0)
            return false;
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    static void render(void* userdata, Uint8* stream, int length)
    {
        const auto frames = length / static_cast<int>(sizeof(float) * AudioBuffer::channels);
        static_cast<SDLAudio*>(userdata)->mix(reinterpret_cast<float*>(stream), frames);
    }

    void mix(float* out, std::int64_t frames)
    {
        const auto count = static_cast<std::size_t>(frames) * AudioBuffer::channels;
        std::fill(out, out + count, 0.0f);
        std::lock_guard lock(playersMutex_);
        scratch_.resize(count);
        for (auto* player : players_) {
            player->render(scratch_.data(), frames);
            for (std::size_t i = 0; i < count; ++i)
                out[i] += scratch_[i];
        }
    }

    // Serialises opening and closing; never taken by the device's thread.
    std::mutex deviceMutex_;
    bool initialised_ = false;
    std::string driver_;
    SDL_AudioDeviceID device_ = 0;

    // What the device's thread reads.
    std::mutex playersMutex_;
    std::vector<AudioPlayerQueue*> players_;
    std::vector<float> scratch_;
};

} // namespace

SystemAudioOutput::SystemAudioOutput()
    : player_(std::make_unique<AudioPlayerQueue>())
{
}

SystemAudioOutput::~SystemAudioOutput() { stop(); }

bool SystemAudioOutput::isRunning() const { return running_; }

std::optional<std::string> SystemAudioOutput::start()
{
    if (running_)
        return std::nullopt;
    if (auto error = SDLAudio::shared().attach(player_.get()))
        return "no sound device opens: " + *error;
    running_ = true;
    return std::nullopt;
}

void SystemAudioOutput::stop()
{
    stopPlayer();
    if (!running_)
        return;
    // Once detached, the device's thread no longer reads the player.
    SDLAudio::shared().detach(player_.get());
    running_ = false;
}

void SystemAudioOutput::stopPlayer() { player_->clear(); }

void SystemAudioOutput::schedule(AudioBuffer buffer) { player_->schedule(std::move(buffer)); }

void SystemAudioOutput::play() { player_->setPlaying(true); }

void SystemAudioOutput::setGain(float gain) { player_->setGain(gain); }

std::string SystemAudioOutput::driverName() { return SDLAudio::shared().driver(); }

} // namespace orvan
