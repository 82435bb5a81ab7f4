#pragma once

#include <optional>

namespace orvan {

// The automated diagnostic scenario run on the open video.
class AutomatedPlaybackDiagnosticsCoordinating {
public:
    virtual ~AutomatedPlaybackDiagnosticsCoordinating() = default;

    // Ignored while a run is active or without a video to run on.
    virtual void start() = 0;
    // Ends a run and every interaction it left open.
    virtual void cancel() = 0;
    virtual bool isRunning() const = 0;
    // The completed share of the steps, in whole percent, while a run is active.
    virtual std::optional<int> progressPercent() const = 0;
};

} // namespace orvan
