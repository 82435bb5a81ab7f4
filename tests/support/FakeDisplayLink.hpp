/*
 * Hands each callback to a subscription the caller owns and keeps only a weak reference, so fire()
 * skips a dropped subscription and subscriberCount() removes it before counting.
 */
#pragma once

#include "Platform/Display/Link/DisplayLink.hpp"

#include <algorithm>
#include <memory>
#include <vector>

namespace orvan::test {

// A frame clock that ticks only when a test calls fire().
class FakeDisplayLink final : public DisplayLink {
public:
    DisplayLinkSubscription subscribe(std::function<void(double)> frame) override
    {
        auto state = std::make_shared<detail::DisplayLinkSubscriptionState>();
        state->frame = std::move(frame);
        subscribers_.push_back(state);
        return DisplayLinkSubscription(std::move(state));
    }

    void fire(double timestamp = 0)
    {
        // Iterates over a copy, since a callback may subscribe again and grow the vector.
        auto subscribers = subscribers_;
        for (const auto& each : subscribers) {
            const auto state = each.lock();
            // The function is copied too, so it survives a callback that clears its own state.
            if (auto frame = state ? state->frame : nullptr)
                frame(timestamp);
        }
    }

    std::size_t subscriberCount()
    {
        std::erase_if(subscribers_, [](const auto& each) {
            const auto state = each.lock();
            return !state || !state->frame;
        });
        return subscribers_.size();
    }

private:
    std::vector<std::weak_ptr<detail::DisplayLinkSubscriptionState>> subscribers_;
};

} // namespace orvan::test
