/*
 * Connects the desktop's media commands and its "now playing" display with the player. Commands
 * come in through actions registered once at construction, which look up the current handlers when
 * they fire. States go out through update(), which also enables the commands while there is a URL.
 * After shutdown() further updates are ignored.
 */
#include "Window/Controller/Services/RemoteMediaCommandController.hpp"

#include <cmath>

namespace orvan {

namespace {

// Enabling and shutdown both walk this list; a new command needs an entry here and a handler in
// the constructor.
constexpr RemoteCommand commands[] = { RemoteCommand::togglePlayPause, RemoteCommand::play, RemoteCommand::pause };

// Negative rates pass, so -2 is kept; 0, NaN and the infinities do not.
bool isRate(double rate) { return std::isfinite(rate) && rate != 0; }

} // namespace

RemoteMediaCommandController::RemoteMediaCommandController(std::shared_ptr<RemoteCommandCenter> center)
    : center_(std::move(center))
    , handlers_(std::make_shared<Handlers>())
{
    // Each action holds the handlers weakly: once this controller is gone, a
    // command does nothing.
    const std::weak_ptr<Handlers> handlers = handlers_;
    // The member is read at call time, so handlers set later take effect without registering
    // again, and an empty one is skipped.
    const auto action = [handlers](std::function<void()> Handlers::*member) {
        return [handlers, member] {
            if (const auto alive = handlers.lock(); alive && (*alive).*member)
                ((*alive).*member)();
        };
    };
    setCommandsEnabled(false);
    center_->setHandler(RemoteCommand::togglePlayPause, action(&Handlers::onTogglePlayPause));
    center_->setHandler(RemoteCommand::play, action(&Handlers::onPlay));
    center_->setHandler(RemoteCommand::pause, action(&Handlers::onPause));
}

RemoteMediaCommandController::~RemoteMediaCommandController() = default;

// Overwrites the shared object in place. Putting a new one into handlers_ would leave the
// registered actions with an expired pointer.
void RemoteMediaCommandController::setHandlers(std::function<void()> onTogglePlayPause, std::function<void()> onPlay,
    std::function<void()> onPause)
{
    *handlers_ = { std::move(onTogglePlayPause), std::move(onPlay), std::move(onPause) };
}

void RemoteMediaCommandController::setCommandsEnabled(bool enabled)
{
    for (const RemoteCommand command : commands)
        center_->setEnabled(command, enabled);
}

NowPlayingStatus RemoteMediaCommandController::status(const PlaybackState& state,
    UserFacingPlaybackState userFacingState)
{
    // Comes first, so media at its end is stopped whatever the user-facing state says.
    if (!state.url || state.isAtEnd)
        return NowPlayingStatus::stopped;
    return isMoving(userFacingState) ? NowPlayingStatus::playing : NowPlayingStatus::paused;
}

NowPlayingInfo RemoteMediaCommandController::nowPlaying(const PlaybackState& state,
    UserFacingPlaybackState userFacingState, std::string trackId)
{
    // The desktop reads a rate of 0 as a player that stopped; a paused one
    // keeps its speed and says "Paused".
    double rate = state.speed;
    if (userFacingState == UserFacingPlaybackState::tracking)
        rate = state.trackingRate ? *state.trackingRate : state.positionRate();
    // With a speed of 1.5, a tracking rate of 0 gives 1.5; if the speed is 0 too, the result is 1.
    if (!isRate(rate))
        rate = isRate(state.speed) ? state.speed : 1;
    return {
        .trackId = std::move(trackId),
        .title = state.url ? state.url->stem().string() : std::string(),
        .duration = state.duration,
        .position = state.position,
        .rate = rate,
    };
}

void RemoteMediaCommandController::update(const PlaybackState& state, UserFacingPlaybackState userFacingState)
{
    if (isShutdown_)
        return;
    setCommandsEnabled(state.url.has_value());
    if (!state.url) {
        // Forgetting the URL makes the same file a new track when it is opened again: file, none,
        // file gives tracks 1 and 2.
        shownURL_.reset();
        center_->setNowPlaying(std::nullopt, NowPlayingStatus::stopped);
        return;
    }
    // A new media is a new track for the desktop's widgets.
    if (state.url != shownURL_) {
        shownURL_ = state.url;
        ++mediaCount_;
    }
    center_->setNowPlaying(nowPlaying(state, userFacingState, "/net/vantrelske/Orvan/track/" + std::to_string(mediaCount_)),
        status(state, userFacingState));
}

void RemoteMediaCommandController::shutdown()
{
    if (isShutdown_)
        return;
    // Set first, so a repeated call returns at once.
    isShutdown_ = true;
    for (const RemoteCommand command : commands) {
        center_->setEnabled(command, false);
        center_->setHandler(command, {});
    }
    center_->setNowPlaying(std::nullopt, NowPlayingStatus::stopped);
}

} // namespace orvan
