#pragma once

#include <filesystem>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvan::tools {

// A modifier key held around a key, as `shift+Right` names it.
enum class KeyModifier { shift,
    control,
    alt,
    super };

// A key as the X server names it (its keysym), with the modifiers held
// while it is pressed, in the order they are pressed.
struct KeyChord {
    std::vector<KeyModifier> modifiers;
    std::uint32_t keysym = 0;
    bool operator==(const KeyChord&) const = default;
};

// A point in the player window's own logical pixels, from the top left of
// the whole window.
struct WindowPoint {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPoint&) const = default;
};

// The requests of a playback script, one a line.
namespace DriveAction {
struct Play {
    bool operator==(const Play&) const = default;
};
struct Pause {
    bool operator==(const Pause&) const = default;
};
// Pauses when playing, plays when paused, as the space bar does.
struct Toggle {
    bool operator==(const Toggle&) const = default;
};
// Real time, with the main loop running.
struct Wait {
    double seconds = 0;
    bool operator==(const Wait&) const = default;
};
// Until no transition is in force.
struct Settle {
    bool operator==(const Settle&) const = default;
};
struct Step {
    bool forward = true;
    int count = 1;
    bool operator==(const Step&) const = default;
};
struct Seek {
    double to = 0;
    bool exact = true;
    bool operator==(const Seek&) const = default;
};
// One interactive scrub through the targets, then ended.
struct Scrub {
    std::vector<double> targets;
    bool operator==(const Scrub&) const = default;
};
// Tracking at the rate for the seconds, then tracking ends.
struct Track {
    double rate = 0;
    double seconds = 0;
    bool operator==(const Track&) const = default;
};
struct Speed {
    double rate = 1;
    bool operator==(const Speed&) const = default;
};
// The frame drawn now, written as NAME.png.
struct Capture {
    std::string name;
    bool operator==(const Capture&) const = default;
};
// The window's right edge dragged as a user drags it, until the window is
// the width; the height follows the video's shape.
struct Resize {
    int width = 0;
    bool operator==(const Resize&) const = default;
};
// The subtitle track of the id chosen, as the track menu chooses it.
struct Subtitle {
    int id = 0;
    bool operator==(const Subtitle&) const = default;
};
struct Subtitles {
    bool visible = true;
    bool operator==(const Subtitles&) const = default;
};
// Subtitles lifted by lines of a picture 720 lines high, as the controls
// lift them.
struct Lift {
    double offset = 0;
    bool operator==(const Lift&) const = default;
};
// The requests below are real X input to the player window (--window
// only), each ended once the window has seen its last event.
// A press and release of the key.
struct Key {
    KeyChord key;
    bool operator==(const Key&) const = default;
};
// The key held for the seconds, repeated as the X server repeats it.
struct Hold {
    KeyChord key;
    double seconds = 0;
    bool operator==(const Hold&) const = default;
};
// The key pressed and left down, and its release: a request of its own,
// which reaches whatever window has the keyboard then.
struct Press {
    KeyChord key;
    bool operator==(const Press&) const = default;
};
struct Release {
    KeyChord key;
    bool operator==(const Release&) const = default;
};
// The keyboard given to a second window of the driver's own, as a user's
// click on another window gives it; the next key or click gives it back.
struct Elsewhere {
    bool operator==(const Elsewhere&) const = default;
};
// COUNT presses and releases at the point: 2 is a double click. Each
// click follows the one before it after `apart` seconds, none by default,
// as a hand's double click leaves a moment between its clicks.
struct Click {
    WindowPoint at;
    int count = 1;
    bool right = false;
    double apart = 0;
    bool operator==(const Click&) const = default;
};
// COUNT notches of the wheel at the point, 30 ms apart, with Shift held
// when asked: up and down turn the wheel, left and right tilt it.
struct Scroll {
    enum class Direction { up,
        down,
        left,
        right };
    WindowPoint at;
    Direction direction = Direction::up;
    int count = 1;
    bool shift = false;
    bool operator==(const Scroll&) const = default;
};
struct Move {
    WindowPoint to;
    bool operator==(const Move&) const = default;
};
// The left button pressed at one point of the window, moved to the other
// (which may lie beyond the window, as a drag of its edge goes) over the
// seconds, and let go there.
struct Drag {
    WindowPoint from;
    WindowPoint to;
    double seconds = 0;
    bool operator==(const Drag&) const = default;
};
// The whole window as the X server shows it, written as NAME.png.
struct WindowCapture {
    std::string name;
    bool operator==(const WindowCapture&) const = default;
};
// The file opened in place of the one playing, as the window opens a file
// the user chose (--window only); it ends once the window shows the file.
struct Open {
    std::filesystem::path file;
    bool operator==(const Open&) const = default;
};
// The media closed as the user closes it (--window only): the window is
// left empty.
struct Close {
    bool operator==(const Close&) const = default;
};
// The window's tracks (--window only). The menu of the title in the
// window's menu bar opened by a click on its title, its items reported and
// the screen there written as NAME.png, then closed.
struct Menu {
    std::string title;
    std::string name;
    bool operator==(const Menu&) const = default;
};
// The file given to the window's attach panel as the user's choice, through
// its Attach Subtitles command; it ends once the playback lists the file.
struct Attach {
    std::filesystem::path file;
    bool operator==(const Attach&) const = default;
};
// The window's Detach Subtitles command; it ends once no added file is listed.
struct Detach {
    bool operator==(const Detach&) const = default;
};
// The file's saved state made to name the audio track, as if the file had
// been left with it, for its next open.
struct Remember {
    std::filesystem::path file;
    std::int64_t audioTrack = 0;
    bool operator==(const Remember&) const = default;
};
using Value = std::variant<Play, Pause, Toggle, Wait, Settle, Step, Seek, Scrub, Track, Speed, Capture, Resize,
    Subtitle, Subtitles, Lift, Key, Hold, Click, Move, Drag, WindowCapture, Open, Close, Menu, Attach, Detach, Remember,
    Press, Release, Elsewhere, Scroll>;
} // namespace DriveAction

struct DriveRequest {
    // From 1.
    int line = 0;
    // The line as written, without its comment and outer blanks.
    std::string text;
    DriveAction::Value action;
    bool operator==(const DriveRequest&) const = default;
};

// A line that is not a request.
struct DriveScriptError {
    int line = 0;
    std::string message;
    bool operator==(const DriveScriptError&) const = default;
};

// What the driver drives: a playback under a bare player window, or the
// program's own player window, which takes real X input.
enum class DriveMode { playback,
    window };

// A whole script: `#` starts a comment, blank lines are skipped, and an
// optional `size W H` before the first request sets the player window's size.
// The real input requests are refused outside the window mode.
struct DriveScript {
    int width = 1280;
    int height = 720;
    // The script gave its size (the program's window sizes itself to the
    // clip otherwise).
    bool sizeGiven = false;
    std::vector<DriveRequest> requests;
    bool operator==(const DriveScript&) const = default;

    static std::variant<DriveScript, DriveScriptError> parse(std::string_view text,
        DriveMode mode = DriveMode::playback);
};

} // namespace orvan::tools
