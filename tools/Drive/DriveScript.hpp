#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvan::tools {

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
using Value = std::variant<Play, Pause, Toggle, Wait, Settle, Step, Seek, Scrub, Track, Speed, Capture, Resize,
    Subtitle, Subtitles, Lift>;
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

// A whole script: `#` starts a comment, blank lines are skipped, and an
// optional `size W H` before the first request sets the player window's size.
struct DriveScript {
    int width = 1280;
    int height = 720;
    std::vector<DriveRequest> requests;
    bool operator==(const DriveScript&) const = default;

    static std::variant<DriveScript, DriveScriptError> parse(std::string_view text);
};

} // namespace orvan::tools
