#pragma once

#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Window/Controller/PlayerCoordinatorFactory.hpp"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvan {

class DisplayLink;
class PersistenceStore;
class PlaybackControlling;

// The player's volume (0…100 as the user sees it) and its mute state as the
// user changes them: the held volume keys with their modifiers, the Louder,
// Quieter and Mute commands, the Mute key with its hold, and vertical
// scrolls on the video. Every change goes to the current playback and to
// the one preloading a dragged file, and is stored; each one shows the
// indicator at the video's right edge (and on the projection while it
// runs), which slides away after the controls' hide delay unless a volume
// key or the Mute key is still down. Main thread only; timers and slides
// run on the injected scheduler and frame clock.
class VolumeCoordinator final : public VolumeCoordinating {
public:
    VolumeCoordinator(PersistenceStore& persistence, Scheduler& scheduler, DisplayLink& frameClock,
        bool automaticallySchedulesMotion, VolumeCoordinatorConnections connections);
    ~VolumeCoordinator() override;
    VolumeCoordinator(const VolumeCoordinator&) = delete;
    VolumeCoordinator& operator=(const VolumeCoordinator&) = delete;

    // The maker the window's coordinator factory holds.
    static std::unique_ptr<VolumeCoordinating> make(PlayerWindowController& player, VolumeCoordinatorConnections connections);

    VolumeIndicatorView& mainIndicatorView() override;
    VolumeIndicatorView& projectionIndicatorView() override;
    void setProjectionIsActive(std::function<bool()> query) override;
    void setLayoutProjectionIndicator(std::function<void()> layout) override;

    void layout(const QRectF& bounds) override;
    void observe(const PlaybackState& state) override;
    void synchronizeProjectionIndicator() override;
    double lastNonzeroVolume() const override { return lastNonzeroVolume_; }
    void restore(double volume) override;
    KeyboardContinuousMotion* keyboardMotion() override { return keyboardMotion_.get(); }
    GestureContinuousMotion* gestureMotion() override { return gestureMotion_.get(); }
    void cancelAndHide() override;

    void beginKeyboardAdjustment(std::uint16_t keyCode, double direction, KeyModifierFlags modifiers) override;
    void endKeyboardAdjustment(std::uint16_t keyCode) override;
    void beginContinuousKeyboardAdjustment() override;
    void modifiersChanged(KeyModifierFlags modifiers) override;
    void endActiveKeyboardAdjustment() override;
    void beginMuteKeyHold() override;
    void endMuteKeyHold() override;

    void increase() override;
    void decrease() override;
    void toggleMute() override;

    void handleGesture(double change, bool ended) override;
    bool isGestureEnabled() const override { return isGestureEnabled_; }
    void toggleGestureEnabled() override;

    // Advances both motions; the window's frame tick does the same.
    void updateMotions();

private:
    // The playback's state now; none without a playback.
    std::optional<PlaybackState> currentState() const;
    bool hasMedia() const;
    void commit(double volume);
    void setMutedOnEveryEngine(bool muted);
    // Unmutes every engine, first bringing a volume of 0 back to the last
    // audible one; gives the volume it leaves.
    double unmuteForUpwardChange();
    void unmuteWithoutIncreasingVolume();
    void step(double direction);

    // The indicators: their content, the slide in, the slide out after the
    // hide delay and the hide at once.
    bool projectionIsActive() const;
    std::vector<VolumeIndicatorView*> shownIndicators() const;
    void updateIndicators(double volume, std::optional<bool> muted);
    void showIndicator();
    void hideIndicatorAnimated();
    void scheduleIndicatorHide();
    void hideIndicatorPresentation();

    KeyboardContinuousMotion& makeKeyboardMotion();
    void beginKeyboardMotion(double direction, KeyModifierFlags modifiers);
    void changeKeyboardMotion(double direction, KeyModifierFlags modifiers);
    void endKeyboardMotion();
    // Whether this first event of a gesture unmuted (its change is then dropped).
    bool beginGestureIfNeeded(double direction);
    void restartGestureEndTimer(bool endsImmediately);
    void finishGesture();

    QPointer<VolumeIndicatorView> mainIndicator_;
    QPointer<VolumeIndicatorView> projectionIndicator_;
    PersistenceStore& persistence_;
    VolumeCoordinatorConnections connections_;
    std::function<bool()> projectionIsActive_;
    std::function<void()> layoutProjectionIndicator_;
    Scheduler& scheduler_;
    bool automaticallySchedulesMotion_;

    std::unique_ptr<KeyboardContinuousMotion> keyboardMotion_;
    std::unique_ptr<GestureContinuousMotion> gestureMotion_;
    Timer gestureEndTimer_;
    Timer indicatorHideTimer_;
    // The latest show, hide or immediate hide: a slide out completes only
    // while it is still the latest.
    std::uint64_t indicatorAnimationID_ = 0;
    std::optional<std::uint16_t> activeKeyboardKeyCode_;
    bool keyboardIsHeld_ = false;
    bool muteKeyIsHeld_ = false;
    // The mute state the indicator shows while a key or a gesture moves the
    // volume, ahead of the state the playback publishes.
    std::optional<bool> keyboardMutedPresentation_;
    std::optional<bool> gestureMutedPresentation_;
    double lastNonzeroVolume_ = 100;
    bool isGestureEnabled_;
    // What a slide's completion holds: it runs only while the coordinator lives.
    std::shared_ptr<VolumeCoordinator*> lifetime_;
};

} // namespace orvan
