#pragma once

#include <functional>

#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Window/Controller/StandIns/BasicPlayerNavigation.hpp"
#include "Window/Controller/StandIns/ForwardedOperationSource.hpp"

#include <memory>

namespace orvan {

class PlayerWindowController;

// The window's navigation until its full coordinator exists: the key
// router, the keys' operations through BasicPlayerNavigation, timeline
// scrubs through the scrubbing operations, and one-shot seeks. Every
// operation lifts the privacy shutter first.
// The operation source is the keys' own, so that both reach the same
// interaction.
class StandInNavigationCoordinator final : public ForwardedOperationSource<PlayerNavigationCoordinating> {
public:
    explicit StandInNavigationCoordinator(PlayerWindowController& player);
    // Without a window: nothing to lift, no frame export.
    StandInNavigationCoordinator(std::shared_ptr<PlaybackControlling> playback, Scheduler& scheduler);
    // On whichever playback is the window's now: media replacement swaps it.
    StandInNavigationCoordinator(std::function<std::shared_ptr<PlaybackControlling>()> playback, Scheduler& scheduler);

    PlayerKeyBindingRouter& keyBindingRouter() override { return router_; }
    void beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers, double holdThreshold) override;
    void reactivateKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers) override;
    void endKeyboardTimeNavigation(std::optional<std::uint16_t> keyCode) override
    {
        keys_.endKeyboardTimeNavigation(keyCode);
    }
    void handleTimeNavigationModifierChange(KeyModifierFlags modifiers) override
    {
        keys_.timeNavigationModifiersChanged(contains(modifiers, KeyModifierFlags::shift));
    }
    void beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) override
    {
        keys_.beginKeyboardFrameNavigation(direction, keyCode, false);
    }
    void reactivateKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) override
    {
        keys_.beginKeyboardFrameNavigation(direction, keyCode, true);
    }
    void endKeyboardFrameHold(std::optional<std::uint16_t> keyCode) override { keys_.endKeyboardFrameHold(keyCode); }
    void performKeyboardPercentageSeek(int number) override { keys_.performKeyboardPercentageSeek(number); }
    void trackingKeyDeactivated() override { keys_.trackingKeyDeactivated(); }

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
    // The keys' navigation ends where it is; the keys stay held.
    void cancelKeyboardNavigation() override;
    void invalidateDelayedPlaybackRestoration() override;

private:
    PlaybackOperationSource& forwardedSource() const override { return keys_; }

    mutable BasicPlayerNavigation keys_;
    PlayerKeyBindingRouter router_;
    // The window, when there is one; it owns this coordinator.
    PlayerWindowController* player_ = nullptr;
};

} // namespace orvan
