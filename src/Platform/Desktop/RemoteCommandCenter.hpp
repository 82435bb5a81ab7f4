#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

// The commands the desktop's media keys and widgets send.
enum class RemoteCommand { togglePlayPause,
    play,
    pause };

enum class NowPlayingStatus { stopped,
    playing,
    paused };

// What the desktop shows of the media playing.
struct NowPlayingInfo {
    // Changes with every new media, so widgets start afresh.
    std::string trackId;
    std::string title;
    double duration = 0; // seconds
    double position = 0; // seconds, as of the publication
    // Media seconds per second, never 0: a paused player keeps its speed.
    double rate = 1;
    bool operator==(const NowPlayingInfo&) const = default;
};

// The desktop's remote commands and its "now playing" display. Handlers run
// on the main thread, on a later turn of its loop than the command's
// arrival; the sender is answered at once and never waits for them.
class RemoteCommandCenter {
public:
    virtual ~RemoteCommandCenter() = default;

    // Installs the command's handler; an empty one removes it.
    virtual void setHandler(RemoteCommand command, std::function<void()> handler) = 0;
    // A disabled command is answered and dropped, and the desktop is told
    // it is not offered.
    virtual void setEnabled(RemoteCommand command, bool enabled) = 0;
    // Nothing: no media, no information shown.
    virtual void setNowPlaying(const std::optional<NowPlayingInfo>& info, NowPlayingStatus status) = 0;
};

// MPRIS on the session bus: org.mpris.MediaPlayer2.orvan at
// /org/mpris/MediaPlayer2, with the player's commands and what it shows.
// Seeking, tracks and every other command of the interface are answered and
// do nothing. Without a session bus, or with the name taken, the player
// runs without it and says so in the debug log. Main thread only.
class MPRISRemoteCommandCenter final : public RemoteCommandCenter {
public:
    static constexpr const char* serviceName = "org.mpris.MediaPlayer2.orvan";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";

    // The rates the player can publish; empty bus address: the session's own.
    MPRISRemoteCommandCenter(double minimumRate, double maximumRate, std::string busAddress = {});
    ~MPRISRemoteCommandCenter() override;
    MPRISRemoteCommandCenter(const MPRISRemoteCommandCenter&) = delete;
    MPRISRemoteCommandCenter& operator=(const MPRISRemoteCommandCenter&) = delete;

    void setHandler(RemoteCommand command, std::function<void()> handler) override;
    void setEnabled(RemoteCommand command, bool enabled) override;
    void setNowPlaying(const std::optional<NowPlayingInfo>& info, NowPlayingStatus status) override;

    bool isServing() const;

private:
    class Service;
    std::unique_ptr<Service> service_;
};

} // namespace orvan
