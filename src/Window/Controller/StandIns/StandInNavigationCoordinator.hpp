#pragma once

#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Window/Controller/StandIns/BasicPlayerNavigation.hpp"

#include <memory>

namespace orvan {

class PlayerWindowController;

// The window's navigation until its full coordinator exists: today's keys
// through BasicPlayerNavigation, timeline scrubs through the scrubbing
// operations, and one-shot seeks. Every operation lifts the privacy
// shutter first.
class StandInNavigationCoordinator final : public PlayerNavigationCoordinating, private PlayerKeyRouting {
public:
    explicit StandInNavigationCoordinator(PlayerWindowController& player);

    PlayerKeyRouting& keyBindingRouter() override { return *this; }
    bool isTimeNavigationHeld() const override { return keys_.isTimeNavigationHeld(); }
    bool isFrameNavigationHeld() const override { return keys_.isFrameNavigationHeld(); }
    // The held keys keep their own refresh timer.
    KeyboardContinuousMotion* keyboardTimeNavigationMotion() override { return nullptr; }
    void reconcilePlaybackState() override { keys_.reconcilePlaybackState(); }
    void mediaChanged() override { }
    void updateKeyboardFrameHold() override { }
    void seek(double to, bool recordsHistory, std::optional<std::int64_t> videoTrackID) override;
    void updateMouseScrubbing(double position, std::optional<OrderedFramePresentation::Direction> direction) override;
    void finishMouseScrubbing(std::optional<double> position) override;
    void presentedFrameChanged() override { }
    void committedScrubSettled(const CommittedScrubResult& result) override { keys_.committedScrubSettled(result); }
    std::optional<double> logicalKeyboardPosition() const override { return keys_.logicalKeyboardPosition(); }

    // The operation source is the keys' own, so that both reach the same
    // interaction.
    std::shared_ptr<PlaybackControlling> playback() const override { return keys_.playback(); }
    bool isExportingFrame() const override { return keys_.isExportingFrame(); }
    std::optional<double> currentTrackingRate() const override { return keys_.currentTrackingRate(); }
    Uuid playbackInteractionID() const override { return keys_.playbackInteractionID(); }
    void prepareForPlaybackOperation() override { keys_.prepareForPlaybackOperation(); }
    void beginScrubbingPresentation(ScrubbingPresentation presentation) override
    {
        keys_.beginScrubbingPresentation(presentation);
    }
    void presentOneShotScrubbingPosition(double from, double to) override { keys_.presentOneShotScrubbingPosition(from, to); }
    void finishScrubbingPresentation(double position, ScrubbingPresentation presentation) override
    {
        keys_.finishScrubbingPresentation(position, presentation);
    }
    void endTrackingOperation(bool resumePlayback) override { keys_.endTrackingOperation(resumePlayback); }
    void applyTrackingSelection(const TrackingOperationSelection& selection) override
    {
        keys_.applyTrackingSelection(selection);
    }
    void showPlaybackSpeed(double speed) override { keys_.showPlaybackSpeed(speed); }

private:
    bool keyDown(const PlayerKeyEvent& event) override
    {
        return keys_.keyDown(event.key, event.modifiers, event.isAutoRepeat);
    }
    bool keyUp(const PlayerKeyEvent& event) override { return keys_.keyUp(event.key, event.modifiers, event.isAutoRepeat); }
    void modifiersChanged(Qt::KeyboardModifiers modifiers) override { keys_.modifiersChanged(modifiers); }
    bool takesKey(const PlayerKeyEvent& event) const override
    {
        return BasicPlayerNavigation::takesKey(event.key, event.modifiers);
    }
    void cancelAll() override { keys_.cancelHeldKeys(); }

    BasicPlayerNavigation keys_;
};

} // namespace orvan
