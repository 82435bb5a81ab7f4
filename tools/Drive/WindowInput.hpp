#pragma once

#include "DriveScript.hpp"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace orvan::tools {

class SeenInput;

// Real input to one top-level window, as a user's keyboard and pointer give
// it: sent through the X server's XTEST extension on a connection of its
// own, so it passes the window's shortcuts and key filters as typed keys do.
// Each request ends once the application's windows have seen its last event
// (a key's release, a button's release, the pointer's arrival), or fails
// when that takes longer than the limit. Main thread only.
class WindowInput final {
public:
    enum class Outcome {
        handled,
        // The last event was not seen within the limit.
        unseen,
        // A point outside the window's current rectangle.
        outside,
        // The X server's keyboard has no key that gives the keysym.
        noKey,
    };

    // None when the display cannot be opened or has no XTEST; `reason`
    // says which.
    static std::unique_ptr<WindowInput> open(QWidget& window, std::string& reason);
    ~WindowInput();
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;

    // Pressed, held for the seconds (none: released at once) and released.
    Outcome key(const KeyChord& chord, double holdSeconds, double limit);
    // The key and its modifiers pressed and left down, once the window has
    // seen the press; released (the key first), once whichever window has
    // the keyboard now has seen the release.
    Outcome press(const KeyChord& chord, double limit);
    Outcome release(const KeyChord& chord, double limit);
    // The keyboard given to a second top-level window of this program,
    // once the player window is no longer the active one.
    Outcome elsewhere(double limit);
    // Each click `apart` seconds after the one before it, the main loop
    // running meanwhile.
    Outcome click(WindowPoint at, int count, bool right, double limit, double apart = 0);
    // The wheel's button (4 up, 5 down, 6 left, 7 right) pressed and
    // released `count` times, 30 ms apart, with Shift held when asked.
    Outcome scroll(WindowPoint at, unsigned button, int count, bool shift, double limit);
    Outcome move(WindowPoint to, double limit);
    Outcome drag(WindowPoint from, WindowPoint to, double seconds, double limit);
    // The window's pixels as the X server holds them, at its size.
    QImage capture() const;
    // The auto-repeated presses the window saw during the last key request.
    int repeats() const;

private:
    struct Connection;
    WindowInput(QWidget& window, std::unique_ptr<Connection> connection);

    bool focus(double limit);
    // The X keycodes of the chord's modifiers and key, each once, in the
    // order they are pressed; false when the keyboard lacks one.
    bool keyCodes(const KeyChord& chord, std::vector<unsigned char>& codes) const;
    bool inside(WindowPoint point) const;
    // The point in the root window's pixels.
    std::pair<int, int> onScreen(WindowPoint point) const;
    void movePointer(std::pair<int, int> to);
    void flush() const;

    QWidget& window_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<SeenInput> seen_;
    std::unique_ptr<QWidget> elsewhere_;
};

} // namespace orvan::tools
