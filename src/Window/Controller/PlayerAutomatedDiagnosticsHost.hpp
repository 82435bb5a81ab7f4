#pragma once

#include "Diagnostics/Automation/AutomatedPlaybackDiagnosticsHosting.hpp"

namespace orvan {

class PlayerWindowController;

// The window as the automated diagnostics see it: every action goes through
// the navigation and the same playback and scrub operations that the keys,
// the menus and the timeline use, so a run exercises what the user does.
// Owned by the window (which hands it out weakly); keeps no state of its
// own. Main thread only.
class PlayerAutomatedDiagnosticsHost final : public AutomatedPlaybackDiagnosticsHosting {
public:
    explicit PlayerAutomatedDiagnosticsHost(PlayerWindowController& player);

    std::shared_ptr<PlaybackControlling> automatedPlayback() const override;
    bool automatedMediaIsReplacing() const override;
    bool automatedExpectedToBePlaying() const override;
    bool automatedPositionPresentationIsSettled() const override;
    void automatedDiagnosticsProgressDidChange() override;
    void automatedSelectNormalSpeed(double speed) override;
    void automatedPlay() override;
    void automatedPause() override;
    void automatedSeek(double to) override;
    void automatedStep(AutomatedPlaybackDiagnosticDirection direction) override;
    void automatedSelectTrackingRate(double rate) override;
    void automatedEndTracking(bool resumePlayback) override;
    void automatedBeginScrub() override;
    void automatedUpdateScrub(double to, std::optional<OrderedFramePresentation::Direction> direction) override;
    void automatedEndScrub(double at) override;
    void automatedPrepareForPositionMovement() override;

private:
    PlayerWindowController& player_;
};

} // namespace orvan
