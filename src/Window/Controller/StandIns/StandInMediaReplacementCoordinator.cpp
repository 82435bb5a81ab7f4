/*
 * Opens one file at a time in the window's playback and decides when it starts. beginOpen records
 * the file and asks for a load; the callbacks installed by configureCallbacks then bring a first
 * picture, an audio-only state or a failure, and only those complete or abandon the open.
 * currentFile_ and started_ carry it between the calls: a file without a start is waiting, a file
 * with one is showing, and no file means later pictures are ignored.
 */
#include "Window/Controller/StandIns/StandInMediaReplacementCoordinator.hpp"

#include "Controls/Keys/PlayerKeyBindingRouter.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Media/Opening/MediaOpenErrorPresenting.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

namespace orvan {

StandInMediaReplacementCoordinator::StandInMediaReplacementCoordinator(PlayerWindowController& player)
    : player_(player)
{
}

void StandInMediaReplacementCoordinator::beginOpen(const std::filesystem::path& url, bool revealWindowWhenReady,
    bool useNaturalVideoSize, const MediaReplacementBehavior& behavior)
{
    // Every file is sized afresh: at its natural size or at the height kept.
    player_.geometry().setReplacementVideoHeight(player_.videoHeightReferenceForOpen(useNaturalVideoSize));
    // Both are cleared so that the geometry sizes again even when the next file has the same
    // dimensions: a 1920×1080 video after another would otherwise compare equal and leave the
    // window as it was.
    player_.setHasSizedCurrentFile(false);
    player_.geometry().setCurrentVideoSize(std::nullopt);
    if (revealWindowWhenReady && !player_.playerWindow().isVisible())
        player_.showWindow();
    // The open is recorded before load(), so a report made from inside that call already finds the
    // new file and its pause choice.
    currentFile_ = url;
    startsPaused_ = behavior.targetPaused;
    started_ = false;
    player_.navigation().keyBindingRouter().cancelAll(player_);
    player_.playback()->load(url, std::nullopt, 1.0, startsPaused_, false);
}

void StandInMediaReplacementCoordinator::unload()
{
    // A second unload, or one after a failed load that has already cleared the file, does not
    // reach the playback.
    if (!currentFile_)
        return;
    // Cleared before the playback unloads, so a picture reported late finds no file and starts
    // nothing.
    currentFile_.reset();
    started_ = false;
    player_.playback()->unload();
}

std::vector<std::shared_ptr<PlaybackControlling>> StandInMediaReplacementCoordinator::livePlaybacks() const
{
    return { player_.playback() };
}

void StandInMediaReplacementCoordinator::configureCallbacks(const std::shared_ptr<PlaybackControlling>& playback)
{
    // The playback may outlive the window for a moment at the end; its
    // reports then go nowhere.
    const auto weakPlayer = player_.weak_from_this();
    // Wraps an action so that it runs only while the window can be locked, and holds the window
    // alive until the action returns. The actions that capture this depend on that check.
    const auto forPlayer = [weakPlayer](auto action) {
        return [weakPlayer, action](auto&&... arguments) {
            if (const auto player = weakPlayer.lock())
                action(*player, arguments...);
        };
    };
    playback->setOnStateChange(forPlayer([this](PlayerWindowController&, const PlaybackState& state) {
        stateChanged(state);
    }));
    playback->setOnUserFacingPlaybackStateChange(forPlayer(
        [](PlayerWindowController& player, UserFacingPlaybackState state) { player.applyUserFacingPlaybackState(state); }));
    playback->setOnPlaybackDiagnosticsChange(forPlayer([](PlayerWindowController& player,
                                                           const PlaybackDiagnosticsSnapshot& snapshot) {
        player.showPlaybackDiagnostics(snapshot);
    }));
    playback->setOnLoadFailure(
        forPlayer([this](PlayerWindowController&, const std::filesystem::path& file, const std::string& message) {
            loadFailed(file, message);
        }));
    playback->setOnVideoFrameReady(
        forPlayer([this](PlayerWindowController&, const std::filesystem::path&) { firstPictureReady(); }));
    playback->setOnCommittedScrubSettled(forPlayer([](PlayerWindowController& player, const CommittedScrubResult& result) {
        player.navigation().committedScrubSettled(result);
    }));
    // The queries return a value, which forPlayer's wrapper does not, so each locks the window
    // itself and has its own answer when it is gone: no position, no sample, or a lag of 1.0.
    playback->setLogicalNavigationPosition([weakPlayer]() -> std::optional<double> {
        const auto player = weakPlayer.lock();
        return player ? player->navigation().logicalKeyboardPosition() : std::nullopt;
    });
    // Settlements end the strip's requested position; the playhead it drew
    // goes back to the playback, so a pause never lands behind it.
    const auto settled
        = forPlayer([](PlayerWindowController& player, double position) { player.controlsView().positionOperationSettled(position); });
    playback->setOnStableAnchorEstablished(settled);
    playback->setOnPositionOperationSettled(settled);
    playback->setOnApproximateSeekResolved(forPlayer([](PlayerWindowController& player,
                                                         const ApproximateSeekResolution& resolution) {
        player.controlsView().resolveDirectScrubPosition(resolution);
    }));
    playback->setPresentedPlayhead([weakPlayer]() -> std::optional<PresentedPlayheadSample> {
        const auto player = weakPlayer.lock();
        return player ? player->controlsView().presentedPlayheadSample() : std::nullopt;
    });
    playback->setPlayheadTargetLag([weakPlayer] {
        const auto player = weakPlayer.lock();
        return player ? player->controlsView().playheadTargetLag() : 1.0;
    });
}

void StandInMediaReplacementCoordinator::stateChanged(const PlaybackState& state)
{
    // Sound alone has no first picture: its loaded state starts it.
    if (state.isAudioOnly())
        firstPictureReady();
    // The window gets the state as it was reported, not one read again after the start above.
    player_.handleActivePlaybackState(state, false, true);
}

void StandInMediaReplacementCoordinator::firstPictureReady()
{
    // Acts once per open: audio-only states may repeat, and each one after the first stops here.
    if (started_ || !currentFile_)
        return;
    // Set before the playback is called, so a state or picture reported from within these calls
    // does not start the file twice.
    started_ = true;
    PlaybackControlling& playback = *player_.playback();
    // The picture is put up and the load completed before the pause is lifted, so playing begins
    // from a shown frame.
    playback.presentPreparedVideoFrame();
    playback.completePendingLoad();
    if (!startsPaused_)
        playback.setPaused(false);
}

void StandInMediaReplacementCoordinator::loadFailed(const std::filesystem::path& file, const std::string& message)
{
    // Read before the reset, because the last step needs to know whether this open ever got as far
    // as a start.
    const bool wasStarted = started_;
    currentFile_.reset();
    started_ = false;
    // The explaining function may be empty; the playback's own message is then used for both the
    // log and the presenter.
    const auto& explain = player_.explainLoadFailure();
    const std::string reason = explain ? explain(file, message) : message;
    Log::write("could not open " + file.string() + ": " + reason);
    player_.openErrorPresenter().presentOpenError(file, reason);
    // A file that fails after its start leaves the window open with the error.
    if (!wasStarted)
        player_.closeAfterFailedOpen();
}

} // namespace orvan
