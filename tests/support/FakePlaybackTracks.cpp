/*
 * Logs track, subtitle and sound operations without storing their effects: a chosen track, volume
 * or mute setting can be checked only in the log. The one call with further behaviour is
 * prepareSubtitleMarginOffset(), which runs its completion before returning.
 */
#include "FakePlaybackTracks.hpp"

namespace orvan::test {

void FakePlaybackTracks::refreshTrackList() { record("refreshTrackList()"); }

// Ids go through std::to_string because describe() has overloads for double and bool, and an
// integer argument would be ambiguous between them.
void FakePlaybackTracks::selectAudioTrack(std::int64_t id) { record("selectAudioTrack(" + std::to_string(id) + ")"); }

void FakePlaybackTracks::selectVideoTrack(std::int64_t id) { record("selectVideoTrack(" + std::to_string(id) + ")"); }

void FakePlaybackTracks::selectSubtitleTrack(std::int64_t id)
{
    record("selectSubtitleTrack(" + std::to_string(id) + ")");
}

void FakePlaybackTracks::setSubtitlesVisible(bool visible)
{
    record("setSubtitlesVisible(" + describe(visible) + ")");
}

void FakePlaybackTracks::setSubtitleMarginOffset(double offset)
{
    record("setSubtitleMarginOffset(" + describe(offset) + ")");
}

void FakePlaybackTracks::prepareSubtitleMarginOffset(double offset, std::function<void()> completion)
{
    record("prepareSubtitleMarginOffset(" + describe(offset) + ")");
    // Logging comes first, so calls made by the completion appear after the preparation in the
    // log. An empty completion is skipped, as calling an empty std::function throws.
    if (completion) {
        completion();
    }
}

void FakePlaybackTracks::addSubtitle(const std::filesystem::path& url) { record("addSubtitle(" + url.string() + ")"); }

void FakePlaybackTracks::removeSubtitle(std::int64_t id) { record("removeSubtitle(" + std::to_string(id) + ")"); }

void FakePlaybackTracks::setVolume(double volume) { record("setVolume(" + describe(volume) + ")"); }

void FakePlaybackTracks::setMuted(bool muted) { record("setMuted(" + describe(muted) + ")"); }

} // namespace orvan::test
