#pragma once

#include "Platform/Input/KeyModifierFlags.hpp"
#include "Playback/Model/Identities/PlaybackOperationSource.hpp"
#include "Playback/Model/Positioning/ApproximateSeekResolution.hpp"
#include "Playback/Model/Positioning/CommittedScrubResult.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Playback/Model/State/Movement/OrderedFramePresentation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class KeyboardContinuousMotion;
class PlayerKeyBindingRouter;

// Seeking, scrubbing, frame and key navigation of the window: the operation
// source of every playback operation started from it. Main thread only.
class PlayerNavigationCoordinating : public PlaybackOperationSource {
public:
    // The router of the window's keys, made with the coordinator.
    virtual PlayerKeyBindingRouter& keyBindingRouter() = 0;

    // The keys' operations. A key code names the key that began a held
    // navigation; an end with none ends whichever runs.
    virtual void beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers, double holdThreshold)
        = 0;
    // The key is active again, held all along: it moves on continuously.
    virtual void reactivateKeyboardTimeNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode,
        KeyModifierFlags modifiers)
        = 0;
    virtual void endKeyboardTimeNavigation(std::optional<std::uint16_t> keyCode) = 0;
    // Shift switches a running navigation between the standard and the long step.
    virtual void handleTimeNavigationModifierChange(KeyModifierFlags modifiers) = 0;
    virtual void beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) = 0;
    virtual void reactivateKeyboardFrameNavigation(KeyboardNavigationDirection direction, std::uint16_t keyCode) = 0;
    virtual void endKeyboardFrameHold(std::optional<std::uint16_t> keyCode) = 0;
    // A digit: 1 to 9 tenths of the duration, 0 the beginning.
    virtual void performKeyboardPercentageSeek(int number) = 0;
    // A tracking key stopped being the active one.
    virtual void trackingKeyDeactivated() = 0;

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
    // The menu's seeks: a signed offset from the state position, by one
    // step of the current media; the step's title ("Back 5s").
    virtual void seekRelative(double offset) = 0;
    virtual double seekStep(bool isLong) const = 0;
    virtual std::string seekMenuTitle(std::string_view direction, bool isLong) const = 0;
    // One frame step, as the frame keys and the menu's frame commands take it.
    virtual void stepFrame(KeyboardNavigationDirection direction) = 0;
    virtual void updateMouseScrubbing(double position, std::optional<OrderedFramePresentation::Direction> direction)
        = 0;
    virtual void finishMouseScrubbing(std::optional<double> position) = 0;
    // The strip reports that the presented frame number changed.
    virtual void presentedFrameChanged() = 0;
    // The playback settled a committed scrub.
    virtual void committedScrubSettled(const CommittedScrubResult& result) = 0;
    // The playback says where an approximate seek really landed.
    virtual void approximateSeekResolved(const ApproximateSeekResolution& resolution) = 0;
    // No motion, deferral or tracking runs and the strip shows no request.
    virtual bool isPositionPresentationSettled() const = 0;
    // Where keyboard navigation stands while a key moves it, for the playback.
    virtual std::optional<double> logicalKeyboardPosition() const = 0;

    // An open begins: keyboard navigation ends, and a new interaction makes
    // pending click toggles and the snapshots taken before it stale.
    virtual void cancelKeyboardNavigation() = 0;
    virtual void invalidateDelayedPlaybackRestoration() = 0;
};

} // namespace orvan
