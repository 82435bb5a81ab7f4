/*
 * Test doubles that record what stepping code asks of its command worker and its audio preview, so
 * a test can inspect the calls and decide when a step finishes. A step request is stored with its
 * completion until answer() runs it, while engine startup and seeks fail at once, inside the call.
 * Nothing here locks, so calls and checks belong on one thread.
 */
#pragma once

#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"
#include "Playback/Engine/Decoder/MPVDecoderExecutionDomain.hpp"
#include "Playback/Stepping/StepAudio/Previewing/AudioRangePreviewing.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvan::test {

// A command worker that keeps every native step until the test answers it,
// and writes down each invalidation.
class StepRecordingCommands final : public MPVPlaybackCommanding {
public:
    struct Step {
        std::uint64_t generation;
        double origin;
        KeyboardNavigationDirection direction;
        double ordinarySpeed;
        StepCompletion completion;
    };

    void attach(mpv_handle*, MPVEngineDialect) override { }
    void detachAndWait() override { }
    void invalidate(std::uint64_t generation) override { invalidations.push_back(generation); }
    void step(std::uint64_t generation, double origin, KeyboardNavigationDirection direction, double ordinarySpeed,
        StepCompletion completion) override
    {
        steps.push_back({ generation, origin, direction, ordinarySpeed, std::move(completion) });
    }
    void prepareEngineStartup(std::uint64_t, double, double, SeekCompletion completion) override
    {
        // The completion runs before this call returns, so the caller must already be in a state
        // that can take the failure.
        completion(MPVSeekResult::failed());
    }
    void seekWithEvidence(std::uint64_t, double, bool, bool, SeekCompletion completion) override
    {
        completion(MPVSeekResult::failed());
    }

    // Answers the latest step as the worker would, on the main thread.
    void answer(std::optional<MPVNativeStepReceipt> receipt)
    {
        // At least one step must have been recorded, as back() on an empty vector is undefined.
        // Moving the completion out first keeps it alive if it calls step() again and the vector
        // reallocates. The record stays behind with a moved-from completion, so answer each step
        // once.
        auto completion = std::move(steps.back().completion);
        completion(std::move(receipt));
    }

    std::vector<Step> steps;
    std::vector<std::uint64_t> invalidations;
};

class RecordingAudioPreview final : public AudioRangePreviewing {
public:
    struct Play {
        double from;
        double through;
        std::optional<std::uint64_t> operationID;
    };
    void play(double from, double through, std::optional<std::uint64_t> operationID) override
    {
        plays.push_back({ from, through, operationID });
    }
    void stop() override { ++stops; }

    std::vector<Play> plays;
    int stops = 0;
};

} // namespace orvan::test
