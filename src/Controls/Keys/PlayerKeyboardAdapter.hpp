#pragma once

#include "Platform/Input/KeyCodes.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

class QKeyEvent;

namespace orvan {

class PlayerKeyBindingHost;
class PlayerKeyBindingRouter;

// Where the adapter's presses and releases go when the router is not to
// have them first: the window puts keys of its own in front of the
// router's. Each answers whether the event is consumed.
class PlayerKeyEventReceiving {
public:
    virtual ~PlayerKeyEventReceiving() = default;
    // Whether the press is the player's rather than a menu shortcut's.
    virtual bool takesShortcutOverride(const PlatformKeyEvent& event) = 0;
    virtual bool keyDown(const PlatformKeyEvent& event) = 0;
    virtual bool keyUp(const PlatformKeyEvent& event) = 0;
};

// The player window's Qt key events, made into the key router's: key codes
// by position, the modifier keys' own presses and releases as modifier
// changes, every press and release without Ctrl (the shortcuts' key) to
// the router, and the shortcut overrides that keep bare-key menu shortcuts
// off the router's keys.
//
// A held key must read as one press and one release. The X server is asked
// to send a held key's repeats as presses alone; a press of a key already
// down is then a repeat. Where it does not grant that, it sends a release
// before each repeat, and when Qt has not paired them the release is held
// back until the event queue is drained (and a moment longer, on the
// injected scheduler), and dropped with the press that follows it with
// the same timestamp. A popup shown anywhere in the program, which takes
// the key's release, releases every held key, as losing the focus does.
// Main thread only.
class PlayerKeyboardAdapter final : public QObject {
public:
    // The router is asked for on each event, as its owner is made on first use.
    // Without a receiver the router gets every press and release without
    // Ctrl; with one, the receiver gets them all.
    PlayerKeyboardAdapter(std::function<PlayerKeyBindingRouter&()> router, PlayerKeyBindingHost& player,
        Scheduler& scheduler, PlayerKeyEventReceiving* receiver = nullptr);
    ~PlayerKeyboardAdapter() override;

    // A ShortcutOverride, KeyPress or KeyRelease of the player's view; true
    // when the router consumes it.
    bool handleKeyEvent(QKeyEvent& event);
    // Every held key released (the window lost the focus).
    void cancelAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldRelease {
        PlatformKeyEvent event;
        std::uint64_t timestamp = 0;
    };

    bool shortcutOverride(const QKeyEvent& event) const;
    bool press(const QKeyEvent& event);
    bool release(const QKeyEvent& event);
    bool modifierKey(const QKeyEvent& event, KeyModifierFlags modifier);
    // The main loop has no event left: a release held back goes after the grace.
    void queueDrained();
    void deliverHeldRelease();
    bool keyDown(const PlatformKeyEvent& event);
    bool keyUp(const PlatformKeyEvent& event);

    std::function<PlayerKeyBindingRouter&()> router_;
    PlayerKeyBindingHost& player_;
    Scheduler& scheduler_;
    PlayerKeyEventReceiving* receiver_;
    bool usesScanCodes_;
    bool holdsBackReleases_;
    // The keys pressed and not yet released, as this window saw them.
    std::set<std::uint16_t> down_;
    std::optional<HeldRelease> heldRelease_;
    Timer heldReleaseTimer_;
};

} // namespace orvan
