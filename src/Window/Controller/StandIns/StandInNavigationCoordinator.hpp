#pragma once

#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Window/Controller/StandIns/BasicPlayerNavigation.hpp"
#include "Window/Controller/StandIns/ForwardedOperationSource.hpp"

#include <memory>

namespace orvan {

class PlayerWindowController;

// The window's navigation until its full coordinator exists: today's keys
// through BasicPlayerNavigation, timeline scrubs through the scrubbing
// operations, and one-shot seeks. Every operation lifts the privacy
// shutter first.
// The operation source is the keys' own, so that both reach the same
// interaction.
class StandInNavigationCoordinator final : public ForwardedOperationSource<PlayerNavigationCoordinating>,
                                           private PlayerKeyRouting {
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
    // Held keys end with their release, as they always did before an open.
    void cancelKeyboardNavigation() override { keys_.cancelHeldKeys(); }
    void invalidateDelayedPlaybackRestoration() override;

private:
    PlaybackOperationSource& forwardedSource() const override { return keys_; }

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

    mutable BasicPlayerNavigation keys_;
    PlayerWindowController& player_;
};

} // namespace orvan
