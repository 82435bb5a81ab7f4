#pragma once

#include "Playback/Transport/PlaybackTransportSessionHost.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvan::test {

// A transport host that writes down every call as a line of text, with a hook
// that runs inside each call so a test can call back into the session the
// way the controller does.
class RecordingTransportHost final : public PlaybackTransportSessionHost {
public:
    static std::string text(const PlaybackTransportMode& mode);
    static std::string text(const PlaybackHandoff& handoff);
    static std::string text(const TransportOperationToken& token);

    void transportSynchronize(const PlaybackTransportMode& mode) override;
    void transportUpdateEngineRate(double rate) override;
    void transportUpdateAppRate(double rate) override;
    void transportUpdatePendingDestination(const PlaybackHandoff& handoff) override;
    void transportBeginPausedDestination(const PlaybackHandoff& handoff) override;
    void transportBeginEngineDestination(const PlaybackHandoff& handoff) override;
    void transportBeginAppDestination(const PlaybackHandoff& handoff, bool allowsAudio) override;
    void transportCancelEffects(const TransportOperationToken& token) override;
    void transportReconcileRecoveredMode(const PlaybackTransportMode& mode,
        const PlaybackTransportAnchor& anchor) override;
    bool transportAppDestinationIsActive() const override { return appDestinationIsActive; }

    std::vector<std::string> calls;
    bool appDestinationIsActive = true;
    // Runs after a call is recorded, with its line.
    std::function<void(const std::string&)> during;

private:
    void record(std::string line);
};

} // namespace orvan::test
