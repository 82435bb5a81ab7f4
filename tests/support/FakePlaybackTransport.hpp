#pragma once

#include "FakePlaybackRecord.hpp"
#include "Playback/Model/Control/Interface/PlaybackTransportControlling.hpp"

#include <cstddef>
#include <vector>

namespace orvan::test {

// The transport role of a playback, recording every operation it receives
// (reads are not recorded) and keeping the obvious state: the user-facing
// state with its announcement, the speed, pause and tracking rate. It holds
// stable-anchor waits until the test resolves them.
class FakePlaybackTransport : public virtual PlaybackTransportControlling, public virtual FakePlaybackRecord {
public:
    explicit FakePlaybackTransport(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : FakePlaybackRecord(std::move(log))
    {
    }

    // Stable-anchor waits held so far.
    std::size_t pendingStableAnchorWaits() const { return pendingWaits_.size(); }
    // Resolves every held wait, oldest first, with the answer.
    void resolveStableAnchorWaits(bool reached);

    PlaybackState state() const override { return values.state; }
    double preferredSpeed() const override { return values.preferredSpeed; }
    std::optional<double> selectedTrackingRate() const override;
    UserFacingPlaybackState userFacingPlaybackState() const override { return values.userFacingPlaybackState; }
    bool hasPendingFrameSteps() const override { return values.hasPendingFrameSteps; }
    std::optional<PlaybackMovementRegime> movementRegime() const override { return values.movementRegime; }
    std::optional<MediaSessionID> playbackMediaSessionID() const override { return values.playbackMediaSessionID; }

    void selectUserFacingPlaybackState(UserFacingPlaybackState state) override;
    void setPausedInternally(bool paused) override;
    void setPaused(bool paused) override;
    void stepFrame(KeyboardNavigationDirection direction,
        std::optional<PlaybackTracePrecisionSource> traceSource) override;
    void setSpeed(double rate) override;
    void setTrackingRate(double rate) override;
    void rebaseTracking(double position) override;
    PlaybackPositionAuthority endTracking(double position, bool resumePlayback) override;
    void stopTracking(bool paused) override;

    void waitForStablePlaybackAnchor(double position, Continuation<bool> completion,
        const CancellationToken& cancellation = {}) override;
    void waitForStablePlaybackAnchor(Continuation<bool> completion,
        const CancellationToken& cancellation = {}) override;

private:
    std::vector<Continuation<bool>> pendingWaits_;
};

} // namespace orvan::test
