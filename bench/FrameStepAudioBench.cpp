// Step audio: the FFmpeg decode of a 4 s window (the cache's shortest) for
// AAC, MP3, Opus and PCM, and the time from a step's range request to its
// first sample queued on the audio output, with the window decoded afresh and
// served from the cache. Prints the median of each.
//
//   orvan_step_audio_bench [rounds]
#include "Playback/Stepping/StepAudio/FrameStepAudioDecoder.hpp"
#include "Playback/Stepping/StepAudio/FrameStepAudioOutput.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace orvan;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Fixture {
    const char* name;
    const char* file;
};

const Fixture fixtures[] = {
    { "AAC 44.1 kHz", "tone-aac-44100.m4a" },
    { "MP3 44.1 kHz", "tone-mp3-44100.mp3" },
    { "Opus 48 kHz", "tone-opus-48000.opus" },
    { "PCM 48 kHz", "tone-pcm-48000.wav" },
};

const auto always = [] { return true; };

// From the request until the snippet is scheduled and the player started.
double requestToFirstSampleQueued(FrameStepAudioDecoder& decoder, FrameStepAudioOutput& output,
    const FrameStepAudioSource& source, const AudioPreviewRange& range)
{
    const auto start = Clock::now();
    const auto samples = decoder.samples(source, range, always);
    if (!samples.pcm || output.play(*samples.pcm).playing != FrameStepAudioOutput::Playing::started) {
        std::fprintf(stderr, "no step audio from %s\n", source.url.c_str());
        std::exit(1);
    }
    return milliseconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::filesystem::path media = ORVAN_BENCH_MEDIA_DIR;

    FrameStepAudioOutput output;
    output.setMuted(true);
    // The process's first device opens once (probing the drivers); a playing
    // program has done that before its steps.
    output.play(FrameStepPCM { 0, std::vector<float>(2, 0.0f) });

    std::printf("%d rounds, medians in ms; window [1 s, 5 s]; step 2.30 s -> 2.34 s\n", rounds);
    std::printf("%-14s %14s %18s %18s\n", "", "decode window", "request (decode)", "request (cached)");
    for (const auto& fixture : fixtures) {
        const FrameStepAudioSource source { Uuid::random(), media / fixture.file, std::nullopt };
        std::vector<double> decodes;
        std::vector<double> fresh;
        std::vector<double> cached;
        for (int round = 0; round < rounds; ++round) {
            const auto start = Clock::now();
            const auto result = FrameStepAudioExtraction::decode(source, 1, 5, always);
            decodes.push_back(milliseconds(start));
            if (!std::holds_alternative<FrameStepPCM>(result)) {
                std::fprintf(stderr, "%s does not decode\n", source.url.c_str());
                return 1;
            }

            FrameStepAudioDecoder decoder;
            fresh.push_back(requestToFirstSampleQueued(decoder, output, source, { 2.30, 2.34 }));
            cached.push_back(requestToFirstSampleQueued(decoder, output, source, { 2.34, 2.30 }));
        }
        std::printf("%-14s %14.2f %18.2f %18.3f\n", fixture.name, median(decodes), median(fresh), median(cached));
    }
    output.stop();
    std::printf("audio driver: %s\n", SystemAudioOutput::driverName().c_str());
    return 0;
}
