#pragma once

#include "Platform/Input/KeyModifierFlags.hpp"
#include "Playback/Model/PlaybackState.hpp"

#include <cstdint>

namespace orvan {

class PlayerNavigationCoordinating;

// The player window controller as the key table reaches it: the current
// playback's state, the navigation (whose operations most keys run), and
// the window's own operations for the other keys, which it hands to the
// coordinator that serves each (or, until that coordinator exists, does
// what it can itself). Main thread only.
class PlayerKeyBindingHost {
public:
    virtual ~PlayerKeyBindingHost() = default;

    virtual PlaybackState playbackState() const = 0;
    virtual PlayerNavigationCoordinating& navigation() = 0;

    virtual void toggleFullScreen() = 0;
    virtual void toggleControls() = 0;
    virtual void beginKeyboardSeekIndicatorHold() = 0;
    virtual void endKeyboardSeekIndicatorHold() = 0;
    virtual void toggleProjection() = 0;
    virtual void resizeToActualSizeAndCenter() = 0;

    // Volume: direction -1 or +1; Option selects the fine step, Shift the
    // large one.
    virtual void beginKeyboardVolumeAdjustment(std::uint16_t keyCode, double direction, KeyModifierFlags modifiers)
        = 0;
    virtual void beginContinuousKeyboardVolumeAdjustment() = 0;
    virtual void endKeyboardVolumeAdjustment(std::uint16_t keyCode) = 0;
    virtual void endActiveKeyboardVolumeAdjustment() = 0;
    virtual void keyboardVolumeModifiersChanged(KeyModifierFlags modifiers) = 0;
    virtual void toggleMute() = 0;
    virtual void beginMuteKeyHold() = 0;
    virtual void endMuteKeyHold() = 0;

    // Tracks.
    virtual void toggleSubtitles() = 0;
    virtual void selectAdjacentAudioTrack(bool forward) = 0;
    virtual void selectAdjacentVideoTrack(bool forward) = 0;
    virtual void selectAdjacentSubtitleTrack(bool forward) = 0;
};

} // namespace orvan
