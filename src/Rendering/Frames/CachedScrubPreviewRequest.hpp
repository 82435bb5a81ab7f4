#pragma once

#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Playback/Stepping/StepAudio/Previewing/FrameStepPreviewRequest.hpp"

#include <optional>

namespace orvan {

// One request for a picture from the engine framework's scrub cache, drawn
// as a held picture of `owner`. Times in seconds.
struct CachedScrubPreviewRequest {
    FramePresentationHoldOwner owner;
    double target = 0;
    double frameInterval = 0;
    // How far ahead the cache may decode once it has answered; sent only
    // where partial coverage is not allowed.
    double prefetchLead = 0;
    // The position the preview sequence is ordered from; without it the
    // cache cannot report coverage.
    std::optional<double> orderedFrom {};
    bool allowsPartialCoverage = false;
    // Asks the cache first whether the picture is ready, and draws nothing
    // when it is not.
    bool refresh = false;
    // A native frame step's neighbour preview.
    std::optional<FrameStepPreviewRequest> step {};
};

} // namespace orvan
