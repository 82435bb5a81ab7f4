#pragma once

#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"
#include "Playback/Engine/Commands/Receipts/MPVNativeStepReceipt.hpp"
#include "Playback/Engine/Commands/Seeking/MPVSeekResult.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace orvan {

// The position-changing engine work whose outcome must be provable: proven
// seeks, native frame steps and the preparation of the engine. A new request
// supersedes the previous one. Every completion runs exactly once, on the
// main thread, asynchronously; the defaults below complete at once.
class MPVPlaybackCommanding {
public:
    using StepCompletion = std::function<void(std::optional<MPVNativeStepReceipt>)>;
    using SeekCompletion = std::function<void(MPVSeekResult)>;
    using BooleanCompletion = std::function<void(bool)>;

    virtual ~MPVPlaybackCommanding() = default;

    // The engine's main client, with the dialect of the engine behind it.
    virtual void attach(mpv_handle* handle, MPVEngineDialect dialect = {}) = 0;
    virtual void detachAndWait() = 0;
    virtual void invalidate(std::uint64_t generation) = 0;
    virtual void step(std::uint64_t generation, double origin, KeyboardNavigationDirection direction,
        double ordinarySpeed, StepCompletion completion)
        = 0;
    virtual void prepareEngineStartup(std::uint64_t generation, double anchor, double ordinarySpeed,
        SeekCompletion completion)
        = 0;
    virtual void resumePreparedPlayback(std::uint64_t) { }
    virtual void prepareAppDrivenMovement(std::uint64_t, double, BooleanCompletion completion)
    {
        if (completion)
            completion(false);
    }
    virtual void seekExact(std::uint64_t, double, BooleanCompletion completion)
    {
        if (completion)
            completion(false);
    }
    virtual void seekPreview(std::uint64_t, double, BooleanCompletion completion)
    {
        if (completion)
            completion(false);
    }
    virtual void seekWithEvidence(std::uint64_t generation, double target, bool accurate, bool pauseEngine,
        SeekCompletion completion)
        = 0;
    virtual void seekRetirablePreview(std::uint64_t generation, double target, SeekCompletion completion)
    {
        seekWithEvidence(generation, target, true, true, std::move(completion));
    }
    virtual void seekPosition(std::uint64_t, double, bool, bool, BooleanCompletion completion)
    {
        if (completion)
            completion(false);
    }
};

} // namespace orvan
