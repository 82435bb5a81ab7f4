#pragma once

#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Controller/Engine/HardwareDecodingRestorationHost.hpp"
#include "Playback/Engine/Client/MPVPlaybackProperty.hpp"

#include <memory>
#include <optional>

namespace orvan {

class PlaybackTeardown;
class MPVDecoderExecutionDomain;
class MPVEngineSession;
class PlaybackCoreReading;

// The engine's hardware decoding, put back some time after playback was
// handed back to the engine. Frame-exact work may leave the engine decoding
// another way; once playback has run on the engine's clock for a while the
// engine is returned to the mode it was started with. Every step checks that
// the same media, transport, decoder pipeline and decoder revision are still
// in place, so a restoration never lands on playback that has moved on.
//
// Main thread only. The timer and the engine's replies hold the host weakly,
// and the host owns the restoration.
class MPVHardwareDecodingRestoration final {
public:
    struct Collaborators {
        // The owner, alive when the restoration is made.
        std::weak_ptr<HardwareDecodingRestorationHost> host;
        // The teardowns that span the playback; they outlive the owner.
        PlaybackTeardown& teardown;
        MPVEngineSession& engine;
        const PlaybackCoreReading& core;
        Scheduler& scheduler;
        std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution;
    };

    explicit MPVHardwareDecodingRestoration(Collaborators collaborators);
    MPVHardwareDecodingRestoration(const MPVHardwareDecodingRestoration&) = delete;
    MPVHardwareDecodingRestoration& operator=(const MPVHardwareDecodingRestoration&) = delete;

    // Arms the restoration afresh for video; for anything else the armed one
    // is only cancelled.
    void schedule();
    void cancel() { timer_.cancel(); }
    bool isArmed() const { return timer_.isActive(); }

private:
    struct Attempt;
    void timerFired();
    bool playsOnTheEngineClock();
    void restoreIfCurrent(int attempt = 1);
    void decodingRead(const Attempt& attempt, const std::optional<MPVPlaybackPropertyValue>& value);

    // The callbacks' hold: the host's lifetime, this restoration's address.
    std::weak_ptr<MPVHardwareDecodingRestoration> callbackHold_;
    // Valid while the host lives: the host owns the restoration.
    HardwareDecodingRestorationHost& host_;
    PlaybackTeardown& teardown_;
    MPVEngineSession& engine_;
    const PlaybackCoreReading& core_;
    Scheduler& scheduler_;
    std::shared_ptr<MPVDecoderExecutionDomain> decoderExecution_;
    Timer timer_;
};

} // namespace orvan
