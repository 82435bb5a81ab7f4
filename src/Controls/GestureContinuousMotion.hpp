#pragma once

#include "Controls/ContinuousMotionRange.hpp"
#include "Platform/Threads/Clock.hpp"

#include <functional>

namespace orvan {

// Moves one value through a closed range by scroll deltas: every move is shown
// at once, while commits follow at most at the commit frequency, each with the
// change since the one before. Main thread only.
class GestureContinuousMotion final {
public:
    // A commit frequency of 0 or less commits on every update.
    GestureContinuousMotion(ContinuousMotionRange range, double commitFrequency, const Clock& clock);

    std::function<void(double)> onPresentation;
    std::function<void(double value, double delta)> onCommit;

    void begin(double at);
    void move(double by);
    // Commits the moved value once the commit interval has passed.
    void update();
    // Commits what is left, without waiting, and stops.
    void end();
    // Stops without committing.
    void cancel();

    bool isActive() const { return isActive_; }
    double targetValue() const { return target_; }

private:
    void commit();

    ContinuousMotionRange range_;
    double commitInterval_;
    const Clock& clock_;
    double target_ = 0;
    double lastCommitted_ = 0;
    double lastCommitAt_ = 0;
    bool isActive_ = false;
};

} // namespace orvan
