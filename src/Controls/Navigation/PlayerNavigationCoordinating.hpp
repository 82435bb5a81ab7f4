#pragma once

#include "Playback/Model/Identities/PlaybackOperationSource.hpp"
#include "Playback/Model/Positioning/CommittedScrubResult.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"

#include <Qt>

#include <optional>

namespace orvan {

class KeyboardContinuousMotion;

// One key event of the player window as the key router reads it.
struct PlayerKeyEvent {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // The system's own repeat of a held key.
    bool isAutoRepeat = false;
};

// The window's keys, routed to what they do.
class PlayerKeyRouting {
public:
    virtual ~PlayerKeyRouting() = default;

    // True when the press (or a repeat of a held key) is consumed.
    virtual bool keyDown(const PlayerKeyEvent& event) = 0;
    // True when the release was of a held key.
    virtual bool keyUp(const PlayerKeyEvent& event) = 0;
    virtual void modifiersChanged(Qt::KeyboardModifiers modifiers) = 0;
    // Whether a press is the router's, so that no shortcut of the same key
    // takes it first.
    virtual bool takesKey(const PlayerKeyEvent& event) const = 0;
    // Releases every held key, running each one's release.
    virtual void cancelAll() = 0;
};

// Seeking, scrubbing, frame and key navigation of the window: the operation
// source of every playback operation started from it. Main thread only.
class PlayerNavigationCoordinating : public PlaybackOperationSource {
public:
    virtual PlayerKeyRouting& keyBindingRouter() = 0;

    // A key is held for time navigation, for frame navigation.
    virtual bool isTimeNavigationHeld() const = 0;
    virtual bool isFrameNavigationHeld() const = 0;
    // The held-key time navigation's motion while a key is held.
    virtual KeyboardContinuousMotion* keyboardTimeNavigationMotion() = 0;

    // After each published state; on new media.
    virtual void reconcilePlaybackState() = 0;
    virtual void mediaChanged() = 0;
    // Display-refresh step of a held frame key.
    virtual void updateKeyboardFrameHold() = 0;

    // A one-shot seek, with or without an undo entry, optionally selecting
    // a video track on the way.
    virtual void seek(double to, bool recordsHistory, std::optional<std::int64_t> videoTrackID) = 0;
    virtual void updateMouseScrubbing(double position, std::optional<OrderedFramePresentation::Direction> direction)
        = 0;
    virtual void finishMouseScrubbing(std::optional<double> position) = 0;
    // The strip reports that the presented frame number changed.
    virtual void presentedFrameChanged() = 0;
    // The playback settled a committed scrub.
    virtual void committedScrubSettled(const CommittedScrubResult& result) = 0;
    // Where keyboard navigation stands while a key moves it, for the playback.
    virtual std::optional<double> logicalKeyboardPosition() const = 0;

    // An open begins: keyboard navigation ends, and a new interaction makes
    // pending click toggles and the snapshots taken before it stale.
    virtual void cancelKeyboardNavigation() = 0;
    virtual void invalidateDelayedPlaybackRestoration() = 0;
};

} // namespace orvan
