#pragma once

#include <filesystem>
#include <string>

namespace orvan {

// What a media load asks of the playback it loads into: the readings and
// steps of the playback as a whole, and what the window hears. Main thread
// only.
class MediaLoadHost {
public:
    virtual ~MediaLoadHost() = default;

    virtual void reportPreparedVideoFrameIfPossible() = 0;
    // The window hears why a load failed, after the emptied playback.
    virtual void mediaLoadFailed(const std::filesystem::path& url, const std::string& message) = 0;
    // Where the playback stands now, as the transport projects it.
    virtual double projectedPosition() = 0;
    // An activation still waits for this playback's first frame.
    virtual bool awaitsFirstActivatedFrame() const = 0;
    // Tracking ends with the media it ran on.
    virtual void endTracking() = 0;
    // The position acquired again after a decoder-recovery reload.
    virtual void acquirePositionAfterRecovery(double position) = 0;
};

} // namespace orvan
