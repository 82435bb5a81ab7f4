#pragma once

#include "Media/History/MediaSnapshot.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace orvan {

// The property of a menu item that names the player's command it sends.
inline constexpr const char* menuItemActionProperty = "orvanAction";

// What a menu item carries besides its title: a track id for the track
// items, a file for the recent documents.
using MenuRepresentedObject = std::variant<std::monostate, std::int64_t, std::filesystem::path>;

// One menu item as the player's validation sees it: the action it sends
// (the player's command name, "togglePlayPauseCommand:") with its
// represented object, and the title and check mark the validation may
// change. The check mark is left unset for items that have none.
struct MenuItemState {
    std::string action;
    MenuRepresentedObject representedObject;
    std::string title;
    std::optional<bool> checked;
    // The item itself, for the commands that read its view (the speed row).
    QAction* sender = nullptr;

    bool operator==(const MenuItemState&) const = default;
};

enum class MenuTrackKind { video,
    audio,
    subtitle };

// The player window controller as the application shell drives it: the
// launch's opening, restoring and showing, the media's closing, the
// application's focus and termination, and the main menu's commands with
// their validation. Main thread only.
class PlayerWindowControlling {
public:
    virtual ~PlayerWindowControlling() = default;

    // The player window; null once it is gone.
    virtual QWidget* window() const = 0;
    // Shows the window and makes it key and front.
    virtual void showWindow() = 0;

    // Opens a file: reveal shows the window once the media is committed;
    // natural size sizes the window from the video instead of keeping its
    // height. Nothing for none.
    virtual void open(const std::optional<std::filesystem::path>& url, bool revealWindowWhenReady,
        bool useNaturalVideoSize)
        = 0;
    // Opens the last session's file; false when there is none to open.
    virtual bool restoreLastSessionIfAvailable() = 0;
    virtual void closeMedia(bool recordHistory, const std::optional<MediaHistoryNavigation>& navigation) = 0;
    // Saves what is to be kept and shuts the playback down, before the
    // program ends.
    virtual void prepareForTermination() = 0;
    virtual void applicationFocusChanged(bool isActive) = 0;
    // Called once the player window has closed (closing it ends the program).
    virtual void setOnWindowClosed(std::function<void()> onWindowClosed) = 0;
    // Called when the menus' titles, check marks or enabling may have
    // changed without a menu being opened (a new state of the playback).
    virtual void setOnMenusNeedRevalidation(std::function<void()> revalidate) = 0;

    // The main menu's commands: performs the item's action, and decides
    // whether the item is enabled now, setting its title and check mark.
    virtual void perform(const MenuItemState& item) = 0;
    virtual bool validateMenuItem(MenuItemState& item) = 0;

    // The track section of a menu: nothing with fewer than two tracks of
    // the kind, else the disabled heading and the tracks in menu order,
    // each with its choice action's name and its id as data, calling the
    // player's choice itself when triggered. The menu takes them over.
    virtual std::vector<std::unique_ptr<QAction>> trackMenuItems(MenuTrackKind kind) = 0;
    // Asks the playback for its latest track lists before a menu shows them.
    virtual void refreshTrackList() = 0;
    // The title of the projection command as it stands (asking may make
    // the projection's coordinator).
    virtual std::string projectionMenuTitle() = 0;
    // The colour items at the end of the Video menu with Option held.
    virtual std::vector<MenuItemState> colorProfileMenuItems() const = 0;
    // The recent documents, newest first.
    virtual std::vector<std::filesystem::path> recentDocumentURLs() const = 0;
    // A new "Playback Speed" item showing the speed row, for that menu.
    virtual std::unique_ptr<QAction> playbackSpeedRow(QMenu& menu) = 0;
};

} // namespace orvan
