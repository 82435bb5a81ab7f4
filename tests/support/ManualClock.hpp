#pragma once

#include "Platform/Threads/Clock.hpp"

namespace orvan::test {

// A clock that moves only when a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1000.0)
        : now_(start)
    {
    }
    double now() const override { return now_; }
    void set(double seconds) { now_ = seconds; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_;
};

} // namespace orvan::test
