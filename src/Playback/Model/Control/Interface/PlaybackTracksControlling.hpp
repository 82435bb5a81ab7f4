#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace orvan {

// The tracks and sound role of a playback: track selection, subtitles,
// volume and mute. Main thread only; see PlaybackControlling for the whole
// interface.
class PlaybackTracksControlling {
public:
    virtual ~PlaybackTracksControlling() = default;

    // A switched video track has not yet shown its first frame.
    virtual bool isPreparingVideoTrack() const = 0;
    virtual void refreshTrackList() = 0;
    virtual void selectAudioTrack(std::int64_t id) = 0;
    virtual void selectVideoTrack(std::int64_t id) = 0;
    virtual void selectSubtitleTrack(std::int64_t id) = 0;
    virtual void setSubtitlesVisible(bool visible) = 0;
    virtual void setSubtitleMarginOffset(double offset) = 0;
    virtual void prepareSubtitleMarginOffset(double offset, std::function<void()> completion) = 0;
    virtual void addSubtitle(const std::filesystem::path& url) = 0;
    virtual void removeSubtitle(std::int64_t id) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setMuted(bool muted) = 0;
};

} // namespace orvan
