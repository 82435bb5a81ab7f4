#pragma once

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

} // namespace orvan
