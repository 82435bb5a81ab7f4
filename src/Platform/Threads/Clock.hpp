#pragma once

namespace orvan {

// The program's one source of time: monotonic seconds since the machine booted
// (the uptime clock). Logic never reads std::chrono or sleeps; it is handed a
// Clock (or a Scheduler, which carries one), so tests can run any timeline by
// hand with ManualClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// CLOCK_MONOTONIC, which does not count time spent suspended, like the uptime
// clock it stands in for.
class SystemClock final : public Clock {
public:
    double now() const override;
    static const SystemClock& shared();
};

} // namespace orvan
