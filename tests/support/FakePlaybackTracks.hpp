/*
 * Combines the tracks interface with the shared record, so track and sound calls land in the same
 * log as those of the other roles. Its only read comes from the values a test sets; no operation
 * here changes that answer.
 */
#pragma once

#include "FakePlaybackRecord.hpp"
#include "Playback/Model/Control/Interface/PlaybackTracksControlling.hpp"

namespace orvan::test {

// The tracks and sound role of a playback, recording every operation it
// receives. A prepared subtitle offset completes at once.
class FakePlaybackTracks : public virtual PlaybackTracksControlling, public virtual FakePlaybackRecord {
public:
    // Left alone, each standalone fake gets its own log; pass the same one to several to compare
    // their order.
    explicit FakePlaybackTracks(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : FakePlaybackRecord(std::move(log))
    {
    }

    // Stays as the test set it, even after selectVideoTrack().
    bool isPreparingVideoTrack() const override { return values.isPreparingVideoTrack; }
    void refreshTrackList() override;
    void selectAudioTrack(std::int64_t id) override;
    void selectVideoTrack(std::int64_t id) override;
    void selectSubtitleTrack(std::int64_t id) override;
    void setSubtitlesVisible(bool visible) override;
    void setSubtitleMarginOffset(double offset) override;
    void prepareSubtitleMarginOffset(double offset, std::function<void()> completion) override;
    void addSubtitle(const std::filesystem::path& url) override;
    void removeSubtitle(std::int64_t id) override;
    void setVolume(double volume) override;
    void setMuted(bool muted) override;
};

} // namespace orvan::test
