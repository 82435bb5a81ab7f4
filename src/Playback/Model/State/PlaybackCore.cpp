/*
 * Compares before storing where callers need to know whether a value changed, and closes a
 * transition only for a caller that names its identity.
 */
#include "Playback/Model/State/PlaybackCore.hpp"

namespace orvan {

bool PlaybackCore::selectUserFacingState(UserFacingPlaybackState state)
{
    if (state == userFacingState_) {
        return false;
    }
    userFacingState_ = state;
    return true;
}

bool PlaybackCore::setScrubbing(bool scrubbing)
{
    if (scrubbing == isScrubbing_) {
        return false;
    }
    isScrubbing_ = scrubbing;
    return true;
}

bool PlaybackCore::setPrimaryAudioSuppressed(bool suppressed)
{
    if (suppressed == primaryAudioIsSuppressed_) {
        return false;
    }
    primaryAudioIsSuppressed_ = suppressed;
    return true;
}

void PlaybackCore::commitPosition(double position, std::optional<std::uint64_t> lineageID)
{
    committedPosition_ = position;
    authoritativePositionLineageID_ = lineageID;
}

std::optional<ActivePlaybackTransition> PlaybackCore::closeTransition(std::uint64_t identity)
{
    // A stale identity leaves the forced pause untouched too, so a late close cannot end a newer
    // transition.
    if (!activeTransition_ || activeTransition_->transition.identity != identity) {
        return std::nullopt;
    }
    auto closed = std::move(activeTransition_);
    // A moved-from optional stays engaged; without the reset the transition would still read as in
    // force.
    activeTransition_.reset();
    forcesPausedState_ = false;
    return closed;
}

} // namespace orvan
