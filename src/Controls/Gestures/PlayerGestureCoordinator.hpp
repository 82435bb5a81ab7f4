#pragma once

#include "Controls/GestureContinuousMotion.hpp"
#include "Controls/Gestures/PlayerGestureCoordinating.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orvan {

class PlaybackControlling;
class PlayerWindowController;

// Scrolling over the player: each gesture is locked to one axis by its
// first decisive event; horizontal scrolling scrubs through the media,
// shown at once and committed at a bounded rate, and vertical scrolling
// goes to the volume. A gesture whose direction is unclear is ignored until
// it ends. Wheels and most touchpads here give no momentum, so a gesture
// ends at a finger lift, or after a quiet time without events. Main thread
// only.
class PlayerGestureCoordinator final : public PlayerGestureCoordinating {
public:
    enum class Axis { horizontal,
        vertical };

    // `supportsOrderedPreview` says whether the engine can show scrub
    // previews in order, which lets the scrub commit on every display frame.
    PlayerGestureCoordinator(PlayerWindowController& player, std::function<bool()> supportsOrderedPreview);
    ~PlayerGestureCoordinator() override;

    // The composition's maker: the engine's own scrub cache decides.
    static std::unique_ptr<PlayerGestureCoordinating> make(PlayerWindowController& player);

    bool handleScroll(const ScrollEvent& event) override;
    void cancel() override;
    GestureContinuousMotion* scrubMotion() override { return scrubMotion_.get(); }
    void clearActiveAxis() override { activeAxis_.reset(); }
    bool isPlaybackControlEnabled() const override { return isPlaybackControlEnabled_; }
    void setPlaybackControlEnabled(bool enabled) override { isPlaybackControlEnabled_ = enabled; }

    // The axis of a gesture's first event; none when it is undecidable.
    static std::optional<Axis> axis(double dx, double dy, double dominanceRatio);

    std::optional<Axis> activeAxis() const { return activeAxis_; }
    bool ignoresCurrentGesture() const { return ignoresCurrentGesture_; }

private:
    void handleVertical(const ScrollEvent& event, bool shift);
    void handleHorizontal(const ScrollEvent& event, bool shift);
    // Seconds of media per point of scrolling on this media.
    double scrubbingSensitivity(bool shift, double duration) const;
    void beginScrubIfNeeded();
    // Whether a motion callback still serves the playback and media it began on.
    bool servesCapturedPlayback() const;
    void commitScrub(double value, double delta);
    void endScrub();
    void restartScrubEndTimer(bool endsGesture);
    void restartIgnoredEndTimer(bool endsGesture);

    PlayerWindowController& player_;
    std::function<bool()> supportsOrderedPreview_;
    std::unique_ptr<GestureContinuousMotion> scrubMotion_;
    // Replacing a timer cancels the one before, so a timer of an earlier
    // gesture never fires.
    Timer scrubEndTimer_;
    Timer ignoredEndTimer_;
    std::optional<Axis> activeAxis_;
    bool ignoresCurrentGesture_ = false;
    bool isPlaybackControlEnabled_;
    // What the running scrub began on.
    std::weak_ptr<PlaybackControlling> scrubPlayback_;
    std::optional<MediaSessionID> scrubMediaSessionID_;
};

} // namespace orvan
