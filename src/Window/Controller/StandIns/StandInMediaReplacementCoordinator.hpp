#pragma once

#include "Media/Opening/MediaReplacementCoordinating.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class PlayerWindowController;
struct PlaybackState;

// Opening media until gapless replacement exists: each file loads into the
// current playback, which shows its first picture and plays it (or stays
// paused when asked); a file it cannot play is reported with the reason,
// and with nothing else playing the window closes. Every state of the
// playback goes to the window as the requested media's.
class StandInMediaReplacementCoordinator final : public MediaReplacementCoordinating {
public:
    explicit StandInMediaReplacementCoordinator(PlayerWindowController& player);

    void beginOpen(const std::filesystem::path& url, bool revealWindowWhenReady, bool useNaturalVideoSize,
        const MediaReplacementBehavior& behavior) override;
    void unload() override;
    void configureCallbacks(const std::shared_ptr<PlaybackControlling>& playback) override;
    bool isTransitioning() const override { return false; }
    bool preservesControlsDuringTransition() const override { return false; }
    std::shared_ptr<PlaybackControlling> dragCandidatePlayback() const override { return nullptr; }
    std::vector<std::shared_ptr<PlaybackControlling>> livePlaybacks() const override;

private:
    void stateChanged(const PlaybackState& state);
    void firstPictureReady();
    void loadFailed(const std::filesystem::path& file, const std::string& message);

    PlayerWindowController& player_;
    std::optional<std::filesystem::path> currentFile_;
    bool startsPaused_ = false;
    // The current file has shown its first picture and not failed since.
    bool started_ = false;
};

} // namespace orvan
