#pragma once

namespace orvan {

// How an interactive scrub shows itself.
enum class ScrubbingPresentation {
    // The control strip shows the scrub and follows it.
    directControl,
    // No scrub presentation: the position indicator of keyboard seeks is
    // held on screen until the scrub finishes.
    positionFeedback,
};

} // namespace orvan
