// The user's media commands: files dragged onto the window and dropped, the
// Open panel, paste, Open Recent and its Clear Menu, Undo and Redo of media
// changes, and the stealth switch. Each turns a list of files into at most
// one media file to open and the subtitle files that go with it.
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace orvan {

namespace {

std::string lowercasedExtension(const std::filesystem::path& url)
{
    std::string extension = url.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char each) { return static_cast<char>(std::tolower(each)); });
    return extension;
}

bool isMediaFile(const std::filesystem::path& url)
{
    const std::string extension = lowercasedExtension(url);
    if (extension.empty())
        return false;
    const auto listed = [&](const ImmutableList<std::string>& extensions) {
        return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
    };
    // Read at each use: a policy change applies to the next file.
    return listed(AppPolicy::FileAssociations::videoFilenameExtensions())
        || listed(AppPolicy::FileAssociations::audioFilenameExtensions());
}

bool isSubtitleFile(const std::filesystem::path& url)
{
    const std::string extension = lowercasedExtension(url);
    const auto& subtitles = TrackSelectionCoordinating::subtitleFilenameExtensions;
    return !extension.empty() && std::find(subtitles.begin(), subtitles.end(), extension) != subtitles.end();
}

// The first media file of a list (the others are ignored) and all its
// subtitle files, in list order.
struct ListedFiles {
    std::optional<std::filesystem::path> media;
    std::vector<std::filesystem::path> subtitles;
};

ListedFiles classify(const std::vector<std::filesystem::path>& urls)
{
    ListedFiles files;
    for (const auto& url : urls) {
        if (isSubtitleFile(url))
            files.subtitles.push_back(url);
        else if (!files.media && isMediaFile(url))
            files.media = url;
    }
    return files;
}

// The files on the clipboard, when everything it holds is a local file;
// otherwise none.
std::vector<std::filesystem::path> clipboardFiles()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls())
        return {};
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files.emplace_back(url.toLocalFile().toStdString());
    }
    return files;
}

} // namespace

// MARK: - Dragging and dropping

bool PlayerWindowController::beginFilesDragCandidate(const std::vector<std::filesystem::path>& urls)
{
    const ListedFiles files = classify(urls);
    const bool accepts = files.media
        ? isCurrentPlayingMedia(*files.media) && !files.subtitles.empty()
        : playback_->state().url && !files.subtitles.empty();
    // Subtitles for what plays now need nothing loaded first.
    if (accepts) {
        rootView().setFileDragAcceptance(FileDragAcceptance::accepted);
        return true;
    }
    return files.media && mediaReplacement().beginDragCandidate(*files.media);
}

bool PlayerWindowController::acceptFilesDrop(const std::vector<std::filesystem::path>& urls)
{
    const ListedFiles files = classify(urls);
    const bool hasMedia = playback_->state().url.has_value();
    if (files.media) {
        if (!mediaReplacement().hasDragCandidate() && hasMedia && isCurrentPlayingMedia(*files.media)
            && !files.subtitles.empty()) {
            attachSubtitleFiles(files.subtitles);
            return true;
        }
        trackSelection().setPendingDropSubtitleURLs(files.subtitles);
        if (mediaReplacement().acceptDrop(*files.media))
            return true;
        // A refused drop leaves nothing waiting for the next file.
        trackSelection().takePendingDropSubtitleURLs();
        return false;
    }
    if (hasMedia && !files.subtitles.empty()) {
        attachSubtitleFiles(files.subtitles);
        return true;
    }
    return false;
}

// MARK: - Open panel, paste and recent files

void PlayerWindowController::openMediaAndAttachSubtitles(const std::vector<std::filesystem::path>& urls)
{
    const ListedFiles files = classify(urls);
    if (files.media && isCurrentPlayingMedia(*files.media) && !files.subtitles.empty()) {
        attachSubtitleFiles(files.subtitles);
        return;
    }
    if (files.media) {
        trackSelection().setPendingDropSubtitleURLs(files.subtitles);
        open(*files.media, false, false);
        return;
    }
    if (!playback_->state().url)
        return;
    // The attach keeps only the subtitle files not attached yet.
    attachSubtitleFiles(urls);
}

void PlayerWindowController::openDocument()
{
    const bool hasMedia = playback_->state().url.has_value();
    MediaFilePanel::Request request { .allowsMultipleSelection = hasMedia, .extensions = {}, .includesSubtitles = hasMedia };
    for (const auto& list : { AppPolicy::FileAssociations::videoFilenameExtensions(),
             AppPolicy::FileAssociations::audioFilenameExtensions() })
        request.extensions.insert(request.extensions.end(), list.begin(), list.end());
    const auto chosen = openPanel_ ? openPanel_(request) : MediaFilePanel::choose(window_.get(), request);
    if (!chosen || chosen->empty())
        return;
    // The panel also offers what the desktop knows as video or sound beyond
    // the policy's extensions, and every file once allowed: a choice that is
    // neither media nor subtitles by its extension is opened as media, so it
    // plays or says why it cannot, rather than doing nothing.
    const ListedFiles files = classify(*chosen);
    if (!files.media && files.subtitles.empty()) {
        open(chosen->front(), false, false);
        return;
    }
    openMediaAndAttachSubtitles(*chosen);
}

void PlayerWindowController::pasteMedia() { openMediaAndAttachSubtitles(clipboardFiles()); }

void PlayerWindowController::openRecent(const MenuRepresentedObject& represented)
{
    if (const auto* url = std::get_if<std::filesystem::path>(&represented))
        open(*url, false, false);
}

void PlayerWindowController::clearRecentDocuments()
{
    persistence_->clearRecentDocuments();
    revalidateMenus();
}

// MARK: - Undo, redo and stealth mode

void PlayerWindowController::undoMediaChange()
{
    if (!mediaReplacement().isTransitioning())
        history().undo();
}

void PlayerWindowController::redoMediaChange()
{
    if (!mediaReplacement().isTransitioning())
        history().redo();
}

void PlayerWindowController::toggleStealthMode()
{
    if (!AppPolicy::Experimental::stealthModeAvailable() || mediaReplacement().isTransitioning())
        return;
    const bool wasOn = persistence_->isStealthMode();
    persistence_->setStealthMode(!wasOn);
    if (!wasOn) {
        // Nothing of what was watched stays behind.
        persistence_->clearRecentDocuments();
        history().journal().removeAll();
        history().clearSeekTransaction();
        persistence_->setLastMediaSession(std::nullopt);
        engagePrivacyShutterIfNeeded();
        // The window's title and file go now, not with the next state.
        applyMediaIdentityAndVisibility(playback_->state());
    } else {
        privacyShutterIsActive_ = false;
        applyMediaIdentityAndVisibility(playback_->state());
        // What is shown now counts as freshly opened: first in the recent
        // files, saved as the session, and undoable back to the empty window.
        const MediaSnapshot shown = history().currentSnapshot();
        if (shown.url) {
            persistence_->noteRecentDocument(*shown.url);
            sessionPersistence().saveLastSession();
            history().journal().record("Open Media", MediaSnapshot::empty, shown);
        }
    }
    revalidateMenus();
}

bool PlayerWindowController::pasteboardHasFileURLs() const { return !clipboardFiles().empty(); }

} // namespace orvan
