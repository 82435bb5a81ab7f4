#pragma once

namespace orvan {

// Keeps the system and the display awake while media plays.
class SleepPreventing {
public:
    virtual ~SleepPreventing() = default;
    virtual void setActive(bool active) = 0;
};

} // namespace orvan
