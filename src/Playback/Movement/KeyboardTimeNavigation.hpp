#pragma once

#include "Controls/KeyboardContinuousMotion.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationRelease.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orvan {

// Turns a held arrow key into a moving time target: the press jumps the target
// by one step, a hold beyond the threshold moves it on at a number of steps a
// second, and the release lets the shown value ease out. It also glides single
// jumps. It only reports (presentations, preview targets, the end of a hold);
// its owner turns the reports into previews and seeks, and drives update()
// from its display refresh. Main thread only; all times come from the
// scheduler's clock.
class KeyboardTimeNavigation final {
public:
    struct Press {
        // The position the step is taken from.
        double from = 0;
        // Where the shown value starts, when it is not at `from`.
        std::optional<double> presentationOrigin;
        // The media duration: the target stays within 0…duration.
        double duration = 0;
        KeyboardNavigationDirection direction = KeyboardNavigationDirection::forward;
        double step = 0;
        // How long the key must be held before continuous motion begins.
        double holdThreshold = 0;
        double continuousStepsPerSecond = 0;
        // Whether the first target is reported as a single preview target.
        bool submitsInitialTarget = false;
        bool previewAllowsAudio = false;
    };

    explicit KeyboardTimeNavigation(Scheduler& scheduler);
    KeyboardTimeNavigation(const KeyboardTimeNavigation&) = delete;
    KeyboardTimeNavigation& operator=(const KeyboardTimeNavigation&) = delete;

    std::function<void(double)> onPresentation;
    std::function<void(KeyboardNavigationDirection, bool allowsAudio)> onPreviewBegan;
    std::function<void(KeyboardNavigationDirection)> onPreviewDirectionChanged;
    std::function<void(double target, KeyboardNavigationDirection, bool isContinuous)> onPreviewTarget;
    std::function<void(double target, bool resumePlayback, KeyboardNavigationRelease)> onPreviewEnded;
    std::function<void()> onSettled;

    // A key press. Ignored without a positive duration and step, and while a
    // hold runs: the other arrow turns the hold through changeDirection().
    void begin(const Press& press);
    void changeDirection(KeyboardNavigationDirection direction, double step);
    // The key release: the final target, or none when nothing was held. The
    // motion goes on easing out and reports onSettled when it has settled.
    std::optional<double> end(bool resumePlayback);
    // Drops everything without reporting.
    void cancel();
    // A one-shot glide of the shown value to the target (within 0…duration),
    // never held; it reports only presentations and onSettled.
    void animateJump(double from, double to, double duration);

    void update();
    void resolveInitialTarget(double target);
    void updateStep(double step);
    void beginContinuousModeImmediately();

    bool isHeld() const { return isHeld_; }
    bool isActive() const { return motion_ && motion_->isActive(); }
    std::optional<double> requestedTarget() const;
    std::optional<double> presentationValue() const;
    const std::optional<KeyboardNavigationDirection>& direction() const { return direction_; }
    // The current motion, owned by the navigation; null when there is none.
    KeyboardContinuousMotion* motion() const { return motion_.get(); }

private:
    std::shared_ptr<KeyboardContinuousMotion> makeMotion(const KeyboardContinuousMotionConfiguration& configuration);
    void commitHeldTarget(double value);
    double clampToMedia(double value) const;

    Scheduler& scheduler_;
    // Shared so that a call into the motion can keep it alive while one of
    // its callbacks makes the owner cancel or replace it.
    std::shared_ptr<KeyboardContinuousMotion> motion_;
    bool isHeld_ = false;
    std::optional<KeyboardNavigationDirection> direction_;
    double mediaDuration_ = 0;
};

} // namespace orvan
