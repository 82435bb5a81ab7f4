#pragma once

#include "FakePlaybackRecord.hpp"
#include "Playback/Model/Control/Interface/PlaybackMediaControlling.hpp"

namespace orvan::test {

// The media role of a playback, recording every operation it receives. A
// load sets the state's file and position and the preferred speed; an
// unload empties the state; a relocation follows the loaded file only.
class FakePlaybackMedia : public virtual PlaybackMediaControlling, public virtual FakePlaybackRecord {
public:
    explicit FakePlaybackMedia(std::shared_ptr<CallLog> log = std::make_shared<CallLog>())
        : FakePlaybackRecord(std::move(log))
    {
    }

    void load(const std::filesystem::path& url, std::optional<double> position, double preferredSpeed, bool paused,
        bool isAtEnd) override;
    void setBackgroundPreloading(bool enabled) override;
    void setPendingLoadPaused(bool paused) override;
    bool relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void unload() override;
    void completePendingLoad() override;
    void shutdown() override;
};

} // namespace orvan::test
