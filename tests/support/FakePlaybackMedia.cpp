/*
 * Logs each media operation first and then applies the little state that tests read back. load()
 * and unload() replace the whole PlaybackState and then go through changeUserFacingState(), so a
 * listener that reads the state during the announcement already sees the new media.
 */
#include "FakePlaybackMedia.hpp"

namespace orvan::test {

void FakePlaybackMedia::load(const std::filesystem::path& url, std::optional<double> position, double preferredSpeed,
    bool paused, bool isAtEnd)
{
    record("load(" + url.string() + ", at: " + describe(position) + ", preferredSpeed: " + describe(preferredSpeed)
        + ", paused: " + describe(paused) + ", isAtEnd: " + describe(isAtEnd) + ")");
    // A file at its end that is to play starts over: position 95 with isAtEnd true and paused
    // false gives 0, while paused true keeps 95. An absent position gives 0. Fields not named here
    // return to their defaults, so a tracking rate from the previous file does not survive.
    values.state = PlaybackState { .url = url, .position = isAtEnd && !paused ? 0 : position.value_or(0) };
    values.preferredSpeed = preferredSpeed;
    changeUserFacingState(UserFacingPlaybackState::paused);
}

void FakePlaybackMedia::setBackgroundPreloading(bool enabled)
{
    record("setBackgroundPreloading(" + describe(enabled) + ")");
}

void FakePlaybackMedia::setPendingLoadPaused(bool paused) { record("setPendingLoadPaused(" + describe(paused) + ")"); }

bool FakePlaybackMedia::relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to)
{
    record("relocateMedia(from: " + from.string() + ", to: " + to.string() + ")");
    // The comparison is of path text, not of files on disk, so another spelling of the same file
    // does not match. The attempt is logged even when it returns false.
    if (values.state.url != from) {
        return false;
    }
    values.state.url = to;
    return true;
}

void FakePlaybackMedia::unload()
{
    record("unload()");
    values.state = PlaybackState {};
    changeUserFacingState(UserFacingPlaybackState::paused);
}

void FakePlaybackMedia::completePendingLoad() { record("completePendingLoad()"); }

void FakePlaybackMedia::shutdown() { record("shutdown()"); }

} // namespace orvan::test
