#pragma once

#include "Application/BasicPlayer/BasicPlayerWindow.hpp"
#include "Application/BasicPlayer/PlayerWindowControlling.hpp"
#include "Media/LocalMediaFileResolver.hpp"

#include <functional>
#include <memory>

namespace orvan {

class PersistenceStore;

// The stand-in player window controller: the application shell drives the
// basic player window through it until the full window controller exists.
// Of the menu's commands it carries out the player's keys (play, seeks,
// tracking, frame steps), opening a recent document and clearing the
// recent documents; Close Media unloads
// the file; every other command is disabled. It restores no session.
class BasicPlayer final : public PlayerWindowControlling {
public:
    explicit BasicPlayer(const PlaybackComposer& composer, std::shared_ptr<PersistenceStore> store = nullptr);
    ~BasicPlayer() override;

    BasicPlayerWindow& playerWindow() const { return *window_; }

    QWidget* window() const override;
    void showWindow() override;
    void open(const std::optional<std::filesystem::path>& url, bool revealWindowWhenReady,
        bool useNaturalVideoSize) override;
    bool restoreLastSessionIfAvailable() override { return false; }
    void closeMedia(bool recordHistory, const std::optional<MediaHistoryNavigation>& navigation) override;
    void prepareForTermination() override;
    void applicationFocusChanged(bool) override { }
    void setOnWindowClosed(std::function<void()> onWindowClosed) override;

    void perform(const MenuItemState& item) override;
    bool validateMenuItem(MenuItemState& item) override;
    std::vector<MenuTrackItem> trackMenuItems(MenuTrackKind kind) const override;
    void refreshTrackList() override;
    std::string projectionMenuTitle() const override;
    std::vector<MenuItemState> colorProfileMenuItems() const override;
    std::vector<std::filesystem::path> recentDocumentURLs() const override;

private:
    std::unique_ptr<BasicPlayerWindow> window_;
    std::shared_ptr<PersistenceStore> store_;
    LocalMediaFileResolver resolver_;
    bool prepared_ = false;
};

} // namespace orvan
