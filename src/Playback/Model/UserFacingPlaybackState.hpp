#pragma once

#include <string_view>

namespace orvan {

// What the controls show and what the user's commands are judged against.
enum class UserFacingPlaybackState {
    paused,
    playing,
    tracking,
};

constexpr bool isMoving(UserFacingPlaybackState state)
{
    return state != UserFacingPlaybackState::paused;
}

// The state's case name, as traces and diagnostics write it.
constexpr std::string_view name(UserFacingPlaybackState state)
{
    switch (state) {
    case UserFacingPlaybackState::paused:
        return "paused";
    case UserFacingPlaybackState::playing:
        return "playing";
    case UserFacingPlaybackState::tracking:
        return "tracking";
    }
    return "?";
}

} // namespace orvan
