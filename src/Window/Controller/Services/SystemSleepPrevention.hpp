#pragma once

#include "Platform/Desktop/PowerAssertions.hpp"
#include "Window/Controller/Services/SleepPreventing.hpp"

#include <memory>

namespace orvan {

// The desktop's screen saver and idle suspend, held off while active;
// released at the latest when it goes.
class SystemSleepPrevention final : public SleepPreventing {
public:
    explicit SystemSleepPrevention(std::unique_ptr<PowerAssertions> assertions = std::make_unique<PowerAssertions>())
        : assertions_(std::move(assertions))
    {
    }

    void setActive(bool active) override
    {
        if (active)
            assertions_->hold();
        else
            assertions_->release();
    }

private:
    std::unique_ptr<PowerAssertions> assertions_;
};

} // namespace orvan
