#pragma once

#include "Platform/Desktop/RemoteCommandCenter.hpp"
#include "Window/Controller/Services/RemoteMediaCommanding.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace orvan {

// The player's side of the desktop's media keys and "now playing" display:
// toggle, play and pause reach the handlers, offered only while media is
// loaded, and every state the player publishes shows as title, length,
// position, rate and status. Inert after shutdown. Main thread only.
class RemoteMediaCommandController final : public RemoteMediaCommanding {
public:
    explicit RemoteMediaCommandController(std::shared_ptr<RemoteCommandCenter> center);
    ~RemoteMediaCommandController() override;
    RemoteMediaCommandController(const RemoteMediaCommandController&) = delete;
    RemoteMediaCommandController& operator=(const RemoteMediaCommandController&) = delete;

    void setHandlers(std::function<void()> onTogglePlayPause, std::function<void()> onPlay,
        std::function<void()> onPause) override;
    void update(const PlaybackState& state, UserFacingPlaybackState userFacingState) override;
    void shutdown() override;
    bool isShutdown() const { return isShutdown_; }

    // What the desktop is shown for the state.
    static NowPlayingInfo nowPlaying(const PlaybackState& state, UserFacingPlaybackState userFacingState,
        std::string trackId);
    static NowPlayingStatus status(const PlaybackState& state, UserFacingPlaybackState userFacingState);

private:
    struct Handlers {
        std::function<void()> onTogglePlayPause;
        std::function<void()> onPlay;
        std::function<void()> onPause;
    };
    void setCommandsEnabled(bool enabled);

    std::shared_ptr<RemoteCommandCenter> center_;
    // Shared with the commands' actions, which outlive nothing but it.
    std::shared_ptr<Handlers> handlers_;
    bool isShutdown_ = false;
    std::optional<std::filesystem::path> shownURL_;
    std::uint64_t mediaCount_ = 0;
};

} // namespace orvan
