#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace orvan {

class PlayerWindowController;
struct PlayerWindowDependencies;

// The one place that puts the player together: the window controller with
// its two video views (the main one and the projection's, sharing one
// render context), the engine controllers that draw into them, and the
// trace session of a launch. Everything above the engine sees only the
// playback interface.
namespace PlaybackComposition {

// The player's window controller with its default services, its first
// playback and a factory that puts every further engine on the same views.
std::shared_ptr<PlayerWindowController> makePlayer();
// What makePlayer() makes it with, for a caller that replaces some of it.
PlayerWindowDependencies playerDependencies();

// The reason line for a file that could not be played, from the message the
// playback reported for it.
std::string failureReason(const std::filesystem::path& file, const std::string& message);

// Opens the launch trace when the environment asks for one.
void startLaunchTrace();
// Closes whatever trace session is open, at the end of the program.
void stopTrace();

} // namespace PlaybackComposition

} // namespace orvan
