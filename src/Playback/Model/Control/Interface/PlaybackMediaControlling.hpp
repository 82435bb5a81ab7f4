#pragma once

#include <filesystem>
#include <optional>

namespace orvan {

// The media role of a playback: loading, following and unloading its file,
// and the orderly end. Calling order: create, install callbacks, load();
// shutdown() last. Main thread only; see PlaybackControlling for the whole
// interface.
class PlaybackMediaControlling {
public:
    virtual ~PlaybackMediaControlling() = default;

    // Starts at position (absent: the beginning), but at the beginning when
    // the media is at its end and is to play.
    virtual void load(const std::filesystem::path& url, std::optional<double> position, double preferredSpeed,
        bool paused, bool isAtEnd)
        = 0;
    virtual void setBackgroundPreloading(bool enabled) = 0;
    virtual void setPendingLoadPaused(bool paused) = 0;
    // True, without a reload or a publication, when the loaded file is from.
    virtual bool relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void unload() = 0;
    virtual void completePendingLoad() = 0;
    virtual void shutdown() = 0;
};

} // namespace orvan
