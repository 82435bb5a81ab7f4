#pragma once

#include <memory>
#include <string>

namespace orvan {

// Holds off the screen saver and the session's idle action while held: an
// org.freedesktop.ScreenSaver inhibit on the session bus (the display) and
// an "idle" block of org.freedesktop.login1 on the system bus (the system;
// not "sleep", which would also stop a suspend the user asks for). Each is
// asked for and released on its own, so one refused or missing service
// never leaves the other held twice. Every call is asynchronous: a service
// that hangs never stalls the window; an answer that arrives once the hold
// is over is released at once. Without a bus or a service it does nothing
// and says so once (in the debug log: that is no fault). Main thread only.
class PowerAssertions final {
public:
    static constexpr const char* applicationName = "Orvan";
    static constexpr const char* displayReason = "Orvan is displaying media";
    static constexpr const char* systemReason = "Orvan is playing media";

    // The buses by address; empty stands for the session's and the system's own.
    explicit PowerAssertions(std::string sessionBusAddress = {}, std::string systemBusAddress = {});
    ~PowerAssertions();
    PowerAssertions(const PowerAssertions&) = delete;
    PowerAssertions& operator=(const PowerAssertions&) = delete;

    // Asks for both, unless held or asked for already.
    void hold();
    // Releases whatever is held; an answer still on its way is released
    // when it arrives.
    void release();
    bool isHeld() const { return held_; }

private:
    class Inhibit;
    std::shared_ptr<Inhibit> display_;
    std::shared_ptr<Inhibit> system_;
    bool held_ = false;
};

} // namespace orvan
