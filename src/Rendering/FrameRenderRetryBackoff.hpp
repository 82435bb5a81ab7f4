#pragma once

#include <cstdint>

namespace orvan {

// How long the render loop waits before it looks for a writable slot again
// while every slot is protected. The first retry comes after a millisecond,
// since a draw usually frees a slot within one; after that the wait doubles
// up to one display refresh, so a picture held for minutes costs a few
// wake-ups a second instead of a thousand.
class FrameRenderRetryBackoff final {
public:
    static constexpr double firstDelay = 0.001;
    static constexpr double longestDelay = 0.016;

    // The delay before the next attempt; each call counts one blocked attempt.
    double nextDelay();
    // Whether the attempt about to run follows blocked attempts of the same
    // wait (its "render.started" is not recorded again).
    bool isRetrying() const { return blockedAttempts_ > 0; }
    std::uint64_t blockedAttempts() const { return blockedAttempts_; }
    void reset() { blockedAttempts_ = 0; }

private:
    std::uint64_t blockedAttempts_ = 0;
};

} // namespace orvan
