#pragma once

#include "Diagnostics/Trace/Semantic/Ownership/FramePresentationTraceSnapshot.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// Who owns the frame on screen. The text of each case is its name, as the
// trace writes it.
enum class PlaybackTracePresentationOwner {
    mpvLatest, // the engine's latest published frame
    heldTexture, // a presentation hold keeps an earlier frame
    discreteAcceptedTexture, // the frame a frame step accepted
};

// Who owns the playhead.
enum class PlaybackTracePlayheadOwner {
    playbackPosition, // the playback position
    requestedPositionPresentation, // a requested position an operation pursues
};

std::string_view rawValue(PlaybackTracePresentationOwner owner);
std::string_view rawValue(PlaybackTracePlayheadOwner owner);
// Exactly the case names, case-sensitive; any other text is absent.
std::optional<PlaybackTracePresentationOwner> playbackTracePresentationOwner(std::string_view text);
std::optional<PlaybackTracePlayheadOwner> playbackTracePlayheadOwner(std::string_view text);

// What a caller knows when it reports a precise-navigation event. Positions
// it does not know stay absent; the trace then shows the last ones it saw.
struct PlaybackTraceOwnershipContext {
    std::optional<double> enginePosition {};
    std::optional<double> stablePosition {};
    std::optional<double> requestedPosition {};
    FramePresentationTraceSnapshot presentation {};
    // "none" outside precise navigation, "discrete" during frame steps.
    std::string frameNavigationMode = "none";

    bool operator==(const PlaybackTraceOwnershipContext&) const = default;
};

} // namespace orvan
