#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace orvan {

class PlaybackControlling;

// A playback ready for a window: the playback itself, whose video view the
// window shows, and how its load failures read to the user.
struct ComposedPlayback {
    std::shared_ptr<PlaybackControlling> playback;
    // The reason line for a file that could not be played, from the message
    // the playback reported for it.
    std::function<std::string(const std::filesystem::path& file, const std::string& message)> explainLoadFailure;
};

// Makes the playback of a window, its video view a child of the given widget.
using PlaybackComposer = std::function<ComposedPlayback(QWidget& viewParent)>;

// The one place that puts the player together: the engine controller with
// its video view, and the trace session of a launch. Everything above it
// sees only the playback interface.
namespace PlaybackComposition {

// The engine controller on a new video view.
ComposedPlayback compose(QWidget& viewParent);

// Opens the launch trace when the environment asks for one.
void startLaunchTrace();
// Closes whatever trace session is open, at the end of the program.
void stopTrace();

} // namespace PlaybackComposition

} // namespace orvan
