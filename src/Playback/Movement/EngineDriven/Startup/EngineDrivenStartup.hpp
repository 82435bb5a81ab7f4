#pragma once

#include "Playback/Engine/Commands/Seeking/MPVSeekResult.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"
#include "Playback/Model/State/PlaybackCoreReading.hpp"
#include "Playback/Movement/EngineDriven/EngineDrivenStartupSnapshot.hpp"
#include "Playback/Movement/EngineDriven/Startup/EngineDrivenStartupHost.hpp"
#include "Playback/Transport/Transitions/PlaybackHandoff.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvan {

// Hands transport over into engine-driven playback. Each start either lets
// the loaded or paused decoder pipeline simply play on (no seek), or
// restores ordinary playback with an exact seek to the anchor first; then it
// holds the picture until the engine is seen moving past the anchor (and,
// for video, a new frame shows it), reveals that frame and reports the
// confirmation. Main thread only; the one asynchronous step, the restore,
// comes back checked against the start's token.
class EngineDrivenStartup final : public std::enable_shared_from_this<EngineDrivenStartup> {
public:
    // The core is the playback's own state, read only.
    EngineDrivenStartup(std::weak_ptr<EngineDrivenStartupHost> host, std::shared_ptr<const PlaybackCoreReading> core);

    // Starts engine-driven playback for a handoff toward the engine's clock.
    void beginHandoff(const PlaybackHandoff& handoff, const EngineDrivenStartupSnapshot& snapshot,
        bool startsAtLoadedBeginning);
    // The engine stands at the anchor: wait for evidence of movement from it.
    void establishPrepared(double anchor);
    // Plays on from a position a scrub or seek has just prepared; the caller
    // unpauses the engine.
    void beginPreparedScrub(double position, double rate);

    void publicationObserved(std::uint64_t serial, const TransportOperationToken& token,
        std::optional<double> position, bool isPaused, double observedAt);
    void positionObserved(double position, bool isPaused, const std::optional<TransportOperationToken>& token,
        double observedAt);

private:
    void holdCurrentFrame(EngineDrivenStartupHost& host, const TransportOperationToken& token);
    void restoreOrdinaryPlayback(EngineDrivenStartupHost& host, const TransportOperationToken& token, double anchor,
        double rate);
    void restorationFinished(const TransportOperationToken& token, double anchor, const MPVSeekResult& result);

    std::weak_ptr<EngineDrivenStartupHost> host_;
    std::shared_ptr<const PlaybackCoreReading> core_;
};

} // namespace orvan
