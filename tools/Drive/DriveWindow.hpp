#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenuBar;
class QWidget;

namespace orvan {
class PlaybackControlling;
class PlaybackOperationSource;
struct PlaybackState;
} // namespace orvan

namespace orvan::tools {

// The program's own player window, as `orvan-drive --window` drives it:
// made as the program makes it, with its playback, and the video view whose
// frames `capture` grabs. The driver knows the window only through this.
struct DriveWindow {
    // Holds the window and its playback; released, it closes the window and
    // shuts the playback down.
    std::shared_ptr<void> owner;
    // The top-level window that real input goes to.
    QWidget* window = nullptr;
    // The playback the window plays its file on, read once the file is
    // opened (a window may put each file on a playback of its own).
    std::function<std::shared_ptr<PlaybackControlling>()> activePlayback;
    QWidget* videoView = nullptr;
    // What the window's own play and pause operations go through; none when
    // the window offers none, and the requests go to the playback itself.
    PlaybackOperationSource* operations = nullptr;
    // Opens the file as the window opens one the user chose. A file that
    // cannot be played is told to `failed` with its reason, in place of the
    // window's alert.
    std::function<void(const std::filesystem::path& file, std::function<void(const std::string& reason)> failed)>
        open;
    // An open is still in flight: the file loads on a playback of its own,
    // which the window takes once the file's first picture is on screen.
    // None when the window opens on its one playback.
    std::function<bool()> isOpening;
    // The text the strip's precision label shows now; none while it shows
    // none, and for a window without the strip.
    std::function<std::optional<std::string>()> precisionText;
    // The window shows no jump or request still on its way (none: nothing
    // of the window's to wait for).
    std::function<bool()> positionPresentationIsSettled;
    // Closes the media as the user's Close Media does.
    std::function<void()> close;

    // The program window's own, none for the bare one: its menu bar, as the
    // program builds it; the text its status line shows now (none while it
    // shows nothing); its menu commands by their action names, as their
    // items send them; the files its next attach panel answers with, as the
    // user's choice; and a file's saved state set to name an audio track,
    // as if the file had been left with it.
    QMenuBar* menuBar = nullptr;
    std::function<std::optional<std::string>()> statusText;
    std::function<void(const std::string& action)> perform;
    std::function<void(std::vector<std::filesystem::path> files)> answerAttachPanel;
    std::function<void(const std::filesystem::path& file, std::int64_t audioTrack)> rememberAudioTrack;
    // The display the window projects its video on; none while it does not.
    std::function<std::optional<std::uint32_t>()> projectionDisplay;
    // The volume indicator as the window shows it now: its frame in the
    // window and the video area's (both in the window's logical pixels),
    // its label and opacity; null while it is hidden.
    std::function<nlohmann::ordered_json()> volumeIndicator;
};

// The window the program shows, not yet shown, keeping what it persists in
// a folder of its own that goes with it: each run starts as a new user's,
// and leaves the user's own recent files and resume points alone.
DriveWindow makeDriveWindow();

// What a request's line says of the program's window: its frame, its title,
// its tracks, the text of the strip's precision label (null while none) and
// the display it projects on (null while none), the volume and mute state
// of the playback, and the volume indicator (null while hidden).
void describeProgramWindow(nlohmann::ordered_json& line, const DriveWindow& window, const PlaybackState& state);

} // namespace orvan::tools
