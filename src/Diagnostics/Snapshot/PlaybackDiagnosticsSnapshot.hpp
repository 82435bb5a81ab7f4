#pragma once

#include "Diagnostics/Snapshot/DiagnosticsInternalPlaybackState.hpp"
#include "Playback/Model/State/Transitions/PlaybackTransition.hpp"
#include "Playback/Model/UserFacingPlaybackState.hpp"
#include "Playback/Transport/Transitions/PlaybackTransitionDiagnostics.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// Live playback internals for the diagnostics overlay and the automated
// diagnostics: one value, made by the engine controller on demand. Build it
// with designated initializers; absent values show as "—".
struct PlaybackDiagnosticsSnapshot {
    UserFacingPlaybackState userFacingState = UserFacingPlaybackState::paused;
    bool isScrubbing = false;
    DiagnosticsInternalPlaybackState internalState {};
    // Seconds: the frame last drawn, the controller's projected engine
    // position (absent without media), the last position the engine reported.
    std::optional<double> presentedPosition {};
    std::optional<double> authoritativePosition {};
    std::optional<double> engineReportedPosition {};
    // Who owns the position ("mpv", "appDriven", "stablePaused", or the
    // running transition's operation) and who decides the picture shown.
    std::optional<std::string> positionOwner {};
    std::optional<std::string> framePresentationOwner {};
    std::optional<std::uint64_t> latestRenderSerial {};
    std::optional<std::uint64_t> displayedRenderSerial {};
    std::optional<std::uint64_t> heldRenderSerial {};
    // The transition that owns the media's movement right now.
    std::optional<PlaybackTransition> activeOperation {};
    std::optional<PlaybackTransitionDiagnostics> transition {};
    std::optional<bool> enginePaused {};
    std::optional<double> requestedSpeed {}; // absent without media
    std::optional<double> observedSpeed {};
    std::optional<std::string> hardwareDecoding {};
    std::optional<double> duration {}; // absent without media
    std::optional<std::int64_t> estimatedFrameNumber {};
    std::optional<std::int64_t> estimatedFrameCount {};
    std::optional<double> framesPerSecond {};
    std::optional<std::int64_t> droppedFrameCount {};

    // The overlay's nine lines, joined with "\n".
    std::string displayText() const;
    // Paused, resting on a stable anchor, with no scrub, operation or
    // transition left and the picture the engine's latest or the settled
    // pause's own: what the automated diagnostics wait for after a pause.
    bool isSettledDiagnosticPause() const;

    bool operator==(const PlaybackDiagnosticsSnapshot&) const = default;
};

} // namespace orvan
