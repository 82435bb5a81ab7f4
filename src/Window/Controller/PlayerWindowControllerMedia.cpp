// What media replacement asks of the window while it opens a file, and the
// open file followed on disk: a rename or a move of it rewrites everything
// that names it, without a reload.
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/LocalMediaFileResolver.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Platform/Files/LoadedMediaFilePresenter.hpp"
#include "Platform/Log.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Controller/Services/RemoteMediaCommanding.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

namespace orvan {

// MARK: - Questions of an open

bool PlayerWindowController::shouldPauseIncomingMedia() const
{
    if (AppPolicy::Playback::newMedia() == NewMediaPlaybackPolicy::play)
        return false;
    return playback_->state().url && playback_->userFacingPlaybackState() == UserFacingPlaybackState::paused;
}

bool PlayerWindowController::isCurrentPlayingMedia(const std::filesystem::path& url) const
{
    // A paused file can always be opened again.
    if (playback_->userFacingPlaybackState() == UserFacingPlaybackState::paused)
        return false;
    const auto current = playback_->state().url;
    return current && mediaFileResolver_->refersToSameFile(*current, url);
}

// MARK: - Following the open file

void PlayerWindowController::trackLoadedMediaFile()
{
    stopTrackingLoadedMediaFile();
    const auto url = playback_->state().url;
    if (!url)
        return;
    // A report after a replacement, an unload or a newer tracking is not
    // this playback's or this presenter's any more.
    const auto stillTracked = [weak = weak_from_this(), tracked = std::weak_ptr<PlaybackControlling>(playback_)](
                                  const LoadedMediaFilePresenter& presenter) -> std::shared_ptr<PlayerWindowController> {
        auto self = weak.lock();
        const auto playback = tracked.lock();
        if (!self || !playback || playback != self->playback_ || self->loadedMediaFilePresenter_.get() != &presenter)
            return nullptr;
        return self;
    };
    loadedMediaFilePresenter_ = LoadedMediaFilePresenter::create(*url,
        [stillTracked](LoadedMediaFilePresenter& presenter, const std::filesystem::path& from,
            const std::filesystem::path& to) {
            if (const auto self = stillTracked(presenter))
                self->loadedMediaFileMoved(from, to);
        });
    // The engine plays on from the file it holds open; nothing names a
    // new place, so nothing is rewritten.
    loadedMediaFilePresenter_->setOnDeletion([stillTracked](LoadedMediaFilePresenter& presenter) {
        if (stillTracked(presenter))
            Log::write("the open file " + presenter.presentedItemURL().string()
                + " was deleted; it plays on from the open file the engine holds");
    });
    loadedMediaFilePresenter_->startObservingFileSystem();
}

void PlayerWindowController::stopTrackingLoadedMediaFile()
{
    if (!loadedMediaFilePresenter_)
        return;
    loadedMediaFilePresenter_->stopObservingFileSystem();
    loadedMediaFilePresenter_.reset();
}

void PlayerWindowController::loadedMediaFileMoved(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (to.empty() || !to.is_absolute() || from == to)
        return;
    if (!playback_->relocateMedia(from, to))
        return;
    history().journal().relocateMedia(from, to);
    mediaReplacement().relocateHistoryReferences(from, to);
    const PlaybackState state = playback_->state();
    PlaybackState displayed = controlsView_->playbackState();
    displayed.url = to;
    controlsView_->setPlaybackState(displayed);
    presentation().playbackIdentityChanged(state);
    applyMediaIdentityAndVisibility(state);
    if (remoteCommands_)
        remoteCommands_->update(state, playback_->userFacingPlaybackState());
    if (!isStealthMode())
        persistence_->relocateRecentDocument(from, to);
    sessionPersistence().saveCurrentMediaState();
    sessionPersistence().saveLastSession();
    revalidateMenus();
}

} // namespace orvan
