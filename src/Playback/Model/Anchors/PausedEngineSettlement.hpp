#pragma once

#include <optional>

namespace orvan {

// Whether a paused engine has come to rest, judged from successive polls
// while a seek settles: two paused samples at the same position make a
// stable position, and any differing or unpaused sample withdraws it again.
class PausedEngineSettlement {
public:
    void begin();
    // Ignored unless a settlement is pending.
    void observe(bool isPaused, std::optional<double> position);
    void cancel();

    bool isPending() const { return isPending_; }
    // Present while the last two samples agree; read it whenever it is.
    const std::optional<double>& stablePosition() const { return stablePosition_; }

    bool operator==(const PausedEngineSettlement&) const = default;

private:
    std::optional<double> candidatePosition_ {};
    std::optional<double> stablePosition_ {};
    bool isPending_ = false;
};

} // namespace orvan
