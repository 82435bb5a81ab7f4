#pragma once

#include "Platform/Threads/Scheduler.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace orvan {

// Tells one drag from the next over a window, and notices when a drag that
// left the window has ended elsewhere: the toolkit numbers no drags and
// reports no end of one that ended outside. A drag that leaves stays alive,
// so a return is the same drag; it ends once it has not come back and no
// mouse button is held (read every pollInterval), or, where the buttons
// cannot be read, unreadableTimeout after the leave. Main thread only.
class DragSessionTracker final {
public:
    // Whether a mouse button is held now; none when that cannot be read.
    using ButtonReader = std::function<std::optional<bool>()>;

    static constexpr double pollInterval = 0.1;
    static constexpr double unreadableTimeout = 10;

    DragSessionTracker(Scheduler& scheduler, ButtonReader anyButtonHeld);
    DragSessionTracker(const DragSessionTracker&) = delete;
    DragSessionTracker& operator=(const DragSessionTracker&) = delete;

    // A drag came over the window: the number of the drag it belongs to,
    // the one still alive or a new one.
    std::uint64_t entered();
    // It went out without a drop.
    void left();
    // It is over here (dropped, or given up): no end is reported for it.
    void finished();
    bool isAlive() const { return current_.has_value(); }

    // A drag that left has ended elsewhere.
    std::function<void()> onEnded;

private:
    void poll();
    void end();
    void stopWatching();

    Scheduler& scheduler_;
    ButtonReader anyButtonHeld_;
    std::optional<std::uint64_t> current_;
    std::uint64_t lastNumber_ = 0;
    Timer poll_;
    Timer deadline_;
};

} // namespace orvan
