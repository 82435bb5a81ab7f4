#pragma once

namespace orvan {

// What the engine framework reports when it retires the group of pictures
// a scrub decode was heading for. Seconds.
struct ScrubGOPRetirement {
    double oldGoal = 0;
    double newGoal = 0;
    double keyframe = 0;
    bool operator==(const ScrubGOPRetirement&) const = default;
};

} // namespace orvan
