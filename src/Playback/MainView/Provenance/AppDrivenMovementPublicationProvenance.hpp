#pragma once

#include "Playback/Model/Identities/PreviewOperationToken.hpp"

namespace orvan {

// Why an app-driven movement waits for a frame: the preview request and the
// playback time it seeks to.
struct AppDrivenMovementPublicationProvenance {
    PreviewOperationToken request;
    double target = 0; // seconds

    bool operator==(const AppDrivenMovementPublicationProvenance&) const = default;
};

} // namespace orvan
