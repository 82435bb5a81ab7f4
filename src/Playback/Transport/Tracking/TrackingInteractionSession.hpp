#pragma once

#include <functional>
#include <optional>
#include <variant>

namespace orvan {

// Where a keyboard tracking interaction went back to when its rate came
// to rest: ordinary playback at the preferred speed, or a pause.
struct KeyboardTrackingSnap {
    struct PreferredPlayback {
        double speed;
        bool operator==(const PreferredPlayback&) const = default;
    };
    struct Paused {
        bool operator==(const Paused&) const = default;
    };
    using Value = std::variant<PreferredPlayback, Paused>;

    static KeyboardTrackingSnap preferredPlayback(double speed) { return { PreferredPlayback { speed } }; }
    static KeyboardTrackingSnap paused() { return { Paused {} }; }

    bool operator==(const KeyboardTrackingSnap&) const = default;

    Value value;
};

// One keyboard tracking interaction of a window: a tracking key pressed,
// stepped and held. It tells a real tracking rate from a return to
// ordinary playback or to a pause, keeps the rate of a key still held after
// such a snap so the key can step on from it, and ends the interaction
// exactly once. It knows the playback only through its closures.
class TrackingInteractionSession final {
public:
    TrackingInteractionSession(std::function<std::optional<double>()> readRate, std::function<double()> readPosition,
        std::function<void(double)> onRateSelected, std::function<void(double, bool)> onEnded,
        std::function<void(double, const KeyboardTrackingSnap&)> onSnapped, std::function<void()> onSessionEnded);

    // The playback's tracking rate, or the rate a held key snapped to.
    std::optional<double> selectedRate() const;
    bool isTracking() const;
    const std::optional<double>& heldStepRate() const { return heldStepRate_; }

    // A rate 0, or within 0.001 of the preferred speed, snaps back to a
    // pause or to preferred playback; any other rate is tracked.
    void command(double rate, double preferredSpeed, bool keepsHeldAdjustment);
    void end(bool resumePlayback);
    // The key of a snapped interaction was released.
    void heldKeySessionEnded();
    // Ends the interaction, whatever it was doing.
    void cancel();

private:
    void endSession() const;

    const std::function<std::optional<double>()> readRate_;
    const std::function<double()> readPosition_;
    const std::function<void(double)> onRateSelected_;
    const std::function<void(double, bool)> onEnded_;
    const std::function<void(double, const KeyboardTrackingSnap&)> onSnapped_;
    const std::function<void()> onSessionEnded_;
    std::optional<double> heldStepRate_ {};
};

} // namespace orvan
