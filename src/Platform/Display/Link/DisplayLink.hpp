#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace orvan {

namespace detail {
struct DisplayLinkSubscriptionState {
    std::function<void(double timestamp)> frame;
    // Set by the link that made the subscription: lets it know a subscriber left.
    std::function<void()> release;
};
} // namespace detail

// What a subscriber holds: the link calls it back only while the handle
// lives, and holds it only weakly, so a view that goes away is never called
// and never kept alive by its frame clock. Destroying or reassigning the
// handle unsubscribes.
class DisplayLinkSubscription final {
public:
    DisplayLinkSubscription() = default;
    explicit DisplayLinkSubscription(std::shared_ptr<detail::DisplayLinkSubscriptionState> state);
    DisplayLinkSubscription(DisplayLinkSubscription&& other) noexcept = default;
    DisplayLinkSubscription& operator=(DisplayLinkSubscription&& other) noexcept;
    DisplayLinkSubscription(const DisplayLinkSubscription&) = delete;
    DisplayLinkSubscription& operator=(const DisplayLinkSubscription&) = delete;
    ~DisplayLinkSubscription();

    void cancel();
    bool isActive() const { return state_ != nullptr; }

private:
    std::shared_ptr<detail::DisplayLinkSubscriptionState> state_;
};

// The frame clock of a window: calls its subscribers once per refresh of the
// screen the window is on, with the time of the refresh in seconds of the
// program's clock. Main thread only.
class DisplayLink {
public:
    virtual ~DisplayLink() = default;

    [[nodiscard]] virtual DisplayLinkSubscription subscribe(std::function<void(double timestamp)> frame) = 0;

    // Seconds between two refreshes at the given rate in hertz; a screen
    // that reports no usable rate (0, negative, not a number) runs at 60 Hz.
    static double frameInterval(double refreshRate);
};

// The link of a real window: a precise timer at the refresh rate of the
// window's screen, paced anew when the window moves to another screen or the
// screen's rate changes, and stopped while the window is not exposed or no
// one is subscribed. Ticks follow a fixed grid from the start, so rounding
// to the timer's milliseconds does not make the rate drift.
class ScreenDisplayLink final : public DisplayLink {
public:
    explicit ScreenDisplayLink(QWidget& window);
    ~ScreenDisplayLink() override;

    DisplayLinkSubscription subscribe(std::function<void(double timestamp)> frame) override;

    // The interval in force, from the current screen.
    double interval() const;
    bool isTicking() const;

private:
    class Driver;
    std::unique_ptr<Driver> driver_;
};

} // namespace orvan
