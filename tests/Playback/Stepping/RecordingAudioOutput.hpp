/*
 * Stands in for a sound device in tests: calls leave their traces in public fields, which a test
 * reads back or sets beforehand.
 */
#pragma once

#include "Platform/Sound/AudioOutput.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvan::test {

// Writes down what the step audio asks of the output, in order.
class RecordingAudioOutput final : public AudioOutput {
public:
    bool isRunning() const override { return running; }
    std::optional<std::string> start() override
    {
        // Noted before the error check, so a failed start is still listed while running stays
        // unchanged.
        calls.push_back("start");
        if (startError)
            return startError;
        running = true;
        return std::nullopt;
    }
    void stop() override
    {
        calls.push_back("stop");
        running = false;
    }
    void stopPlayer() override { calls.push_back("stopPlayer"); }
    void schedule(AudioBuffer buffer) override
    {
        calls.push_back("schedule");
        scheduled.push_back(std::move(buffer));
    }
    void play() override { calls.push_back("play"); }
    // Left out of calls, so expected call lists need no volume entries.
    void setGain(float value) override { gain = value; }

    bool running = false;
    std::optional<std::string> startError;
    std::vector<std::string> calls;
    std::vector<AudioBuffer> scheduled;
    // Outside the tested gains of 0 to 1, so a gain never set shows.
    float gain = -1;
};

} // namespace orvan::test
