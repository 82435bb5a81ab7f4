/*
 * Numbers the drags over a window and watches those that leave it. A leave starts a repeating
 * button poll and a single deadline; a return or a finish cancels both, and whichever finds the
 * drag over clears its number and calls onEnded.
 */
#include "Platform/Input/DragSessionTracker.hpp"

#include <utility>

namespace orvan {

DragSessionTracker::DragSessionTracker(Scheduler& scheduler, ButtonReader anyButtonHeld)
    : scheduler_(scheduler)
    , anyButtonHeld_(std::move(anyButtonHeld))
{
}

std::uint64_t DragSessionTracker::entered()
{
    stopWatching();
    if (!current_)
        current_ = ++lastNumber_;
    return *current_;
}

void DragSessionTracker::left()
{
    if (!current_)
        return;
    stopWatching();
    poll_ = scheduler_.every(pollInterval, [this] { poll(); });
    // Only where the buttons cannot be read does time alone end the drag.
    deadline_ = scheduler_.after(unreadableTimeout, [this] {
        if (!anyButtonHeld_ || !anyButtonHeld_().has_value())
            end();
    });
}

void DragSessionTracker::finished()
{
    stopWatching();
    current_.reset();
}

void DragSessionTracker::poll()
{
    if (!anyButtonHeld_)
        return;
    if (const auto held = anyButtonHeld_(); held && !*held)
        end();
}

void DragSessionTracker::end()
{
    // Clearing comes before the callback, so inside onEnded isAlive() is already false and
    // entered() would give a new number.
    finished();
    if (onEnded)
        onEnded();
}

void DragSessionTracker::stopWatching()
{
    poll_.cancel();
    deadline_.cancel();
}

} // namespace orvan
