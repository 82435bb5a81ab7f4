#pragma once

#include "Playback/Engine/Commands/Playback/MPVPlaybackCommanding.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace orvan::test {

// A command worker that keeps every proven seek it is asked for (and whether
// it may be retired) until the test completes it, and writes down each
// invalidation.
class FakePlaybackCommanding final : public MPVPlaybackCommanding {
public:
    struct Seek {
        std::uint64_t generation;
        double target;
        bool accurate;
        bool pauseEngine;
        SeekCompletion completion;
        // A preview the engine framework may retire for a newer target.
        bool retirable = false;
    };

    void attach(mpv_handle*, MPVEngineDialect) override { }
    void detachAndWait() override { }
    void invalidate(std::uint64_t generation) override { invalidations.push_back(generation); }
    void step(std::uint64_t, double, KeyboardNavigationDirection, double, StepCompletion completion) override
    {
        if (completion) {
            completion(std::nullopt);
        }
    }
    void prepareEngineStartup(std::uint64_t generation, double anchor, double ordinarySpeed,
        SeekCompletion completion) override
    {
        if (keepsEnginePreparations) {
            enginePreparations.push_back({ generation, anchor, ordinarySpeed, std::move(completion) });
        } else if (completion) {
            completion(MPVSeekResult::failed());
        }
    }
    void seekWithEvidence(std::uint64_t generation, double target, bool accurate, bool pauseEngine,
        SeekCompletion completion) override
    {
        seeks.push_back({ generation, target, accurate, pauseEngine, std::move(completion) });
    }
    void seekRetirablePreview(std::uint64_t generation, double target, SeekCompletion completion) override
    {
        seeks.push_back({ generation, target, true, true, std::move(completion), true });
    }

    void prepareAppDrivenMovement(std::uint64_t generation, double anchor, BooleanCompletion completion) override
    {
        preparations.push_back({ generation, anchor, std::move(completion) });
    }

    // Completes the seek asked for at that index.
    void complete(std::size_t index, MPVSeekResult result)
    {
        auto completion = std::move(seeks.at(index).completion);
        if (completion) {
            completion(std::move(result));
        }
    }

    struct Preparation {
        std::uint64_t generation;
        double anchor;
        BooleanCompletion completion;
    };

    struct EnginePreparation {
        std::uint64_t generation;
        double anchor;
        double ordinarySpeed;
        SeekCompletion completion;
    };

    std::vector<Seek> seeks;
    std::vector<Preparation> preparations;
    // Engine preparations fail at once unless they are kept for the test to
    // complete.
    bool keepsEnginePreparations = false;
    std::vector<EnginePreparation> enginePreparations;
    std::vector<std::uint64_t> invalidations;
};

} // namespace orvan::test
