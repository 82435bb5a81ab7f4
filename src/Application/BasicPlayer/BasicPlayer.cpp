/*
 * Turns the application's menu commands and window requests into operations on one player window
 * and its playback. Commands listed in the key table reach the window as a key press and release,
 * so menu and keyboard share one path; opening and clearing recent documents are handled apart.
 * Validation reads the playback state afresh on each call and consults the same table. The store
 * is optional: without it the recent list is empty and clearing is disabled.
 */
#include "Application/BasicPlayer/BasicPlayer.hpp"

#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Tracks/TrackMenuChoice.hpp"

#include <array>

namespace orvan {

namespace {

// The menu's commands that are the player's keys.
struct KeyCommand {
    std::string_view action;
    int key;
    Qt::KeyboardModifiers modifiers;
};

// The count must equal the number of rows. A larger count would add entries with an empty action,
// and keyCommand would match those for an item that has none.
constexpr std::array<KeyCommand, 9> keyCommands { {
    { "togglePlayPauseCommand:", Qt::Key_K, Qt::NoModifier },
    { "seekBack:", Qt::Key_Left, Qt::NoModifier },
    { "seekForward:", Qt::Key_Right, Qt::NoModifier },
    { "seekBackLong:", Qt::Key_Left, Qt::ShiftModifier },
    { "seekForwardLong:", Qt::Key_Right, Qt::ShiftModifier },
    { "trackBackward:", Qt::Key_J, Qt::NoModifier },
    { "trackForward:", Qt::Key_L, Qt::NoModifier },
    { "previousFrame:", Qt::Key_Comma, Qt::NoModifier },
    { "nextFrame:", Qt::Key_Period, Qt::NoModifier },
} };

// Compares the whole action text, colon included. The result points into the static table, so it
// stays valid; null means the action is not a key.
const KeyCommand* keyCommand(std::string_view action)
{
    for (const auto& each : keyCommands) {
        if (each.action == action)
            return &each;
    }
    return nullptr;
}

template <TrackMenuChoice T>
std::vector<MenuTrackItem> trackSection(const std::string& header, const std::string& action,
    const std::vector<T>& tracks)
{
    // With fewer than two tracks there is nothing to choose, so even the header is left out. Three
    // tracks give a header followed by the tracks in menu order; the header has neither action nor
    // track id.
    if (tracks.size() < 2)
        return {};
    std::vector<MenuTrackItem> items { { header, {}, std::nullopt } };
    for (const T& track : inMenuOrder(tracks))
        items.push_back({ track.displayName(), action, track.id() });
    return items;
}

} // namespace

BasicPlayer::BasicPlayer(const PlaybackComposer& composer, std::shared_ptr<PersistenceStore> store)
    : window_(std::make_unique<BasicPlayerWindow>(composer))
    , store_(std::move(store))
{
}

BasicPlayer::~BasicPlayer()
{
    // Cleared before the members go, so the owner's callback cannot be reached while the window is
    // being destroyed.
    window_->onClosed = nullptr;
}

QWidget* BasicPlayer::window() const { return window_.get(); }

void BasicPlayer::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void BasicPlayer::open(const std::optional<std::filesystem::path>& url, bool revealWindowWhenReady, bool)
{
    if (!url)
        return;
    // The basic window plays only once it is shown.
    if (revealWindowWhenReady && !window_->isVisible())
        showWindow();
    // A window that has never been shown keeps this file and opens it on its first show, so a call
    // that does not reveal the window loses nothing.
    window_->open(*url);
}

void BasicPlayer::closeMedia(bool, const std::optional<MediaHistoryNavigation>&)
{
    window_->closeMedia();
}

void BasicPlayer::prepareForTermination()
{
    if (prepared_)
        return;
    // Set before closing, so a repeated or nested call does nothing.
    prepared_ = true;
    window_->closeMedia();
}

void BasicPlayer::setOnWindowClosed(std::function<void()> onWindowClosed)
{
    window_->onClosed = std::move(onWindowClosed);
}

void BasicPlayer::perform(const MenuItemState& item)
{
    if (const KeyCommand* command = keyCommand(item.action)) {
        // A menu command has no release of its own; sending both halves leaves no key held.
        window_->tapKey(command->key, command->modifiers);
        return;
    }
    if (item.action == "openRecent:") {
        // An item carrying anything but a path is ignored. A hidden window is revealed, since
        // playback needs it shown.
        if (const auto* url = std::get_if<std::filesystem::path>(&item.representedObject))
            open(*url, !window_->isVisible(), false);
    }
    if (item.action == "clearRecentDocuments:" && store_)
        store_->clearRecentDocuments();
}

bool BasicPlayer::validateMenuItem(MenuItemState& item)
{
    const PlaybackState state = window_->playback().state();
    // Both must agree: closing drops the window's file before it unloads the playback, so the two
    // can differ for a moment.
    const bool loaded = state.hasMedia() && window_->hasMedia();
    if (item.action == "togglePlayPauseCommand:") {
        // The title is updated even when the item ends up disabled.
        item.title = window_->playback().userFacingPlaybackState() == UserFacingPlaybackState::paused ? "Play"
                                                                                                      : "Pause";
        return loaded;
    }
    // Tested before the general key rule, which would also enable frame steps for a sound file.
    if (item.action == "previousFrame:" || item.action == "nextFrame:")
        return loaded && state.hasVideo();
    if (keyCommand(item.action))
        return loaded;
    if (item.action == "openRecent:") {
        const auto* url = std::get_if<std::filesystem::path>(&item.representedObject);
        // Resolved again at each validation, so an entry whose file no longer resolves is
        // disabled.
        return url && std::holds_alternative<std::filesystem::path>(resolver_.resolve(*url));
    }
    if (item.action == "clearRecentDocuments:")
        return store_ != nullptr;
    return false;
}

std::vector<MenuTrackItem> BasicPlayer::trackMenuItems(MenuTrackKind kind) const
{
    const PlaybackState state = window_->playback().state();
    switch (kind) {
    case MenuTrackKind::video:
        return trackSection("Video Track", "chooseVideoTrack:", state.videoTracks);
    case MenuTrackKind::audio:
        return trackSection("Audio Track", "chooseAudioTrack:", state.audioTracks);
    case MenuTrackKind::subtitle:
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path.
        break;
    }
    return trackSection("Subtitle Track", "chooseSubtitleTrack:", state.subtitleTracks);
}

void BasicPlayer::refreshTrackList() { window_->playback().refreshTrackList(); }

std::string BasicPlayer::projectionMenuTitle() const { return "Project to Secondary Display"; }

std::vector<MenuItemState> BasicPlayer::colorProfileMenuItems() const
{
    return { {}, { {}, {}, "Video Color: Unavailable", std::nullopt },
        { {}, {}, "Main Display Color: Unavailable", std::nullopt } };
}

std::vector<std::filesystem::path> BasicPlayer::recentDocumentURLs() const
{
    return store_ ? store_->recentDocumentURLs() : std::vector<std::filesystem::path> {};
}

} // namespace orvan
