/*
 * Calls subscribers at the refresh rate of the screen a window is on, using one single-shot timer
 * that runs while the window is exposed and has subscribers. The Driver filters events of the
 * widget and of its QWindow. Changes of exposure or subscription go through followSubscribers(),
 * which starts or stops the timer; changes of screen or rate go through restartPacing(). The
 * driver holds weak pointers to the subscription states, so the DisplayLinkSubscription decides
 * how long its frames go on.
 */
#include "Platform/Display/Link/DisplayLink.hpp"

#include "Platform/Threads/Clock.hpp"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace orvan {

DisplayLinkSubscription::DisplayLinkSubscription(std::shared_ptr<detail::DisplayLinkSubscriptionState> state)
    : state_(std::move(state))
{
}

DisplayLinkSubscription& DisplayLinkSubscription::operator=(DisplayLinkSubscription&& other) noexcept
{
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

DisplayLinkSubscription::~DisplayLinkSubscription()
{
    cancel();
}

void DisplayLinkSubscription::cancel()
{
    if (!state_)
        return;
    // Moving the state out first makes a nested or repeated cancel() a no-op. The frame is cleared
    // before release runs, because release leads to hasSubscribers(), which drops states without a
    // frame.
    auto state = std::move(state_);
    state->frame = nullptr;
    if (auto release = std::move(state->release))
        release();
}

double DisplayLink::frameInterval(double refreshRate)
{
    constexpr double fallbackRate = 60;
    // A rate of 0, as passed when there is no screen, gives 1/60 second.
    const double rate = std::isfinite(refreshRate) && refreshRate > 0 ? refreshRate : fallbackRate;
    return 1.0 / rate;
}

class ScreenDisplayLink::Driver final : public QObject {
public:
    explicit Driver(QWidget& window)
        : window_(&window)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        window.installEventFilter(this);
        // A widget may have no QWindow yet; the Show and WinIdChange events attach it later.
        attachToWindowHandle();
    }

    DisplayLinkSubscription subscribe(std::function<void(double)> frame)
    {
        auto state = std::make_shared<detail::DisplayLinkSubscriptionState>();
        state->frame = std::move(frame);
        // The subscription may outlive the driver; its release then finds a null pointer and does
        // nothing.
        QPointer<Driver> self(this);
        state->release = [self] {
            if (self)
                self->followSubscribers();
        };
        subscribers_.push_back(state);
        followSubscribers();
        return DisplayLinkSubscription(std::move(state));
    }

    double interval() const
    {
        QScreen* screen = window_ ? window_->screen() : nullptr;
        return DisplayLink::frameInterval(screen ? screen->refreshRate() : 0);
    }

    bool isTicking() const { return ticking_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WinIdChange:
        case QEvent::Expose:
            if (watched == window_.data())
                attachToWindowHandle();
            // After the window has handled the event, so isExposed() is current.
            QMetaObject::invokeMethod(
                this, [this] { followSubscribers(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        // The events are only observed, so they go on to their receiver.
        return false;
    }

private:
    void attachToWindowHandle()
    {
        QWindow* handle = window_ ? window_->windowHandle() : nullptr;
        // Repeated events with the same handle change nothing. For a new one, the old filter and
        // connection go first, so a former window can no longer drive the pacing.
        if (handle == handle_.data())
            return;
        if (handle_)
            handle_->removeEventFilter(this);
        QObject::disconnect(screenChange_);
        handle_ = handle;
        if (!handle_)
            return;
        handle_->installEventFilter(this);
        screenChange_ = QObject::connect(handle_, &QWindow::screenChanged, this, [this](QScreen* screen) { followScreen(screen); });
        followScreen(handle_->screen());
    }

    void followScreen(QScreen* screen)
    {
        QObject::disconnect(rateChange_);
        if (screen)
            rateChange_ = QObject::connect(screen, &QScreen::refreshRateChanged, this, [this] { restartPacing(); });
        // Also runs without a screen, when interval() falls back to 60 Hz.
        restartPacing();
    }

    bool hasSubscribers()
    {
        // Removes states whose subscription is gone or cancelled before the list is tested for
        // being empty.
        std::erase_if(subscribers_, [](const auto& each) {
            const auto state = each.lock();
            return !state || !state->frame;
        });
        return !subscribers_.empty();
    }

    bool isExposed() const { return handle_ && handle_->isExposed(); }

    void followSubscribers()
    {
        const bool shouldTick = isExposed() && hasSubscribers();
        // A further subscriber joins the running pace; only a change between ticking and idle
        // restarts or stops it.
        if (shouldTick == ticking_)
            return;
        ticking_ = shouldTick;
        if (ticking_)
            restartPacing();
        else
            timer_.stop();
    }

    void restartPacing()
    {
        if (!ticking_)
            return;
        // A new period needs a new origin and count, since due times are computed as origin_ +
        // ticks_ * period_.
        period_ = interval();
        origin_ = SystemClock::shared().now();
        ticks_ = 0;
        scheduleNext();
    }

    void scheduleNext()
    {
        // At 60 Hz with origin 0, ticks_ 3 and now 0.105, the elapsed periods are 6.3, so ticks_
        // becomes 7, due is about 0.1167 and the delay 12 ms. If the timer fires slightly early,
        // ticks_ + 1 wins and the same refresh is not scheduled twice. Counting from the origin
        // keeps the rounding to whole milliseconds from adding up.
        const double now = SystemClock::shared().now();
        // A late tick skips the refreshes it missed rather than bunching up.
        ticks_ = std::max(ticks_ + 1, static_cast<std::uint64_t>(std::floor((now - origin_) / period_)) + 1);
        const double due = origin_ + static_cast<double>(ticks_) * period_;
        const auto delay = std::chrono::milliseconds(std::max<long long>(0, std::llround((due - now) * 1000.0)));
        timer_.start(delay);
    }

    void tick()
    {
        if (!ticking_)
            return;
        const double now = SystemClock::shared().now();
        // Scheduled before the frames run, so the time they take does not push back the next tick.
        scheduleNext();
        // Iterates over a copy because a frame may subscribe or cancel, which changes
        // subscribers_. A new subscriber waits for the next tick, and one cancelled by an earlier
        // frame is skipped.
        auto subscribers = subscribers_;
        for (const auto& each : subscribers) {
            const auto state = each.lock();
            // A copy: the subscriber may cancel from inside its frame.
            if (auto frame = state ? state->frame : nullptr)
                frame(now);
        }
        // Stops the timer if the last subscriber left during the frames.
        followSubscribers();
    }

    // Both pointers turn null when Qt destroys the window, which then counts as not exposed.
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    QMetaObject::Connection screenChange_;
    QMetaObject::Connection rateChange_;
    QTimer timer_;
    std::vector<std::weak_ptr<detail::DisplayLinkSubscriptionState>> subscribers_;
    bool ticking_ = false;
    double period_ = 1.0 / 60;
    double origin_ = 0;
    std::uint64_t ticks_ = 0;
};

ScreenDisplayLink::ScreenDisplayLink(QWidget& window)
    : driver_(std::make_unique<Driver>(window))
{
}

ScreenDisplayLink::~ScreenDisplayLink() = default;

DisplayLinkSubscription ScreenDisplayLink::subscribe(std::function<void(double)> frame)
{
    return driver_->subscribe(std::move(frame));
}

double ScreenDisplayLink::interval() const { return driver_->interval(); }

bool ScreenDisplayLink::isTicking() const { return driver_->isTicking(); }

} // namespace orvan
