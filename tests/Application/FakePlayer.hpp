/*
 * Lets the shell be tested without playback. Commands become lines of text in the log, such as
 * "open(none, reveal: false, natural: true)", which a test can compare as they stand. Menu
 * validation and the recent files are answered from fields and leave no line. The callbacks the
 * shell hands over are kept here and run only when a test calls closeWindow or revalidateMenus.
 */
#pragma once

#include "Window/Controller/PlayerWindowControlling.hpp"

#include <QAction>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvan::test {

// A player window controller that records what the shell asks of it, in
// one log shared with the test (so the order against other calls shows),
// and answers from its public fields. Its window is a plain widget.
class FakePlayer final : public PlayerWindowControlling {
public:
    explicit FakePlayer(std::shared_ptr<std::vector<std::string>> log)
        : log_(std::move(log))
        , window_(std::make_unique<QWidget>())
    {
        window_->resize(640, 360);
    }

    // Answers.
    bool restorable = false;
    std::vector<std::filesystem::path> recents;
    // The validation: enabled unless the action is listed; titles and check
    // marks set from the maps.
    std::vector<std::string> disabledActions;
    // When set, it decides alone: disabledActions is not consulted, and the item can be changed
    // through the reference.
    std::function<bool(MenuItemState&)> validation;

    // The widget stays owned by this object, so the pointer is good only while the player lives.
    QWidget* window() const override { return window_.get(); }
    void showWindow() override
    {
        note("showWindow");
        window_->show();
    }
    void open(const std::optional<std::filesystem::path>& url, bool reveal, bool natural) override
    {
        note("open(" + (url ? url->string() : std::string("none")) + ", reveal: " + (reveal ? "true" : "false")
            + ", natural: " + (natural ? "true" : "false") + ")");
    }
    bool restoreLastSessionIfAvailable() override
    {
        note("restoreLastSessionIfAvailable");
        return restorable;
    }
    void closeMedia(bool recordHistory, const std::optional<MediaHistoryNavigation>& navigation) override
    {
        // Only the presence of a navigation is logged, not which one it is.
        note(std::string("closeMedia(") + (recordHistory ? "true" : "false") + ", "
            + (navigation ? "navigation" : "none") + ")");
    }
    void prepareForTermination() override { note("prepareForTermination"); }
    void applicationFocusChanged(bool isActive) override
    {
        note(std::string("applicationFocusChanged(") + (isActive ? "true" : "false") + ")");
    }
    void setOnWindowClosed(std::function<void()> onWindowClosed) override { onWindowClosed_ = std::move(onWindowClosed); }
    void setOnMenusNeedRevalidation(std::function<void()> revalidate) override { revalidateMenus = std::move(revalidate); }
    // Public, so a test can ask for a revalidation itself; empty until the shell has set it.
    std::function<void()> revalidateMenus;
    // Acts as the user closing the window: the widget is closed first, so the callback finds it
    // hidden. Nothing is logged.
    void closeWindow()
    {
        window_->close();
        if (onWindowClosed_)
            onWindowClosed_();
    }

    void perform(const MenuItemState& item) override
    {
        // Stays empty when the item carries neither a number nor a path, so the line ends with the
        // action. An action "pick:" with the number 3 gives "perform pick: 3".
        std::string represented;
        if (const auto* id = std::get_if<std::int64_t>(&item.representedObject))
            represented = " " + std::to_string(*id);
        if (const auto* url = std::get_if<std::filesystem::path>(&item.representedObject))
            represented = " " + url->string();
        note("perform " + item.action + represented);
    }
    bool validateMenuItem(MenuItemState& item) override
    {
        if (validation)
            return validation(item);
        return std::find(disabledActions.begin(), disabledActions.end(), item.action) == disabledActions.end();
    }
    std::vector<std::unique_ptr<QAction>> trackMenuItems(MenuTrackKind) override { return {}; }
    void refreshTrackList() override { note("refreshTrackList"); }
    std::string projectionMenuTitle() override { return "Project to Secondary Display"; }
    std::vector<MenuItemState> colorProfileMenuItems() const override
    {
        return { {}, { {}, {}, "Video Color: Unavailable", std::nullopt },
            { {}, {}, "Main Display Color: Unavailable", std::nullopt } };
    }
    std::vector<std::filesystem::path> recentDocumentURLs() const override { return recents; }
    // A plain item in the row's place.
    std::unique_ptr<QAction> playbackSpeedRow(QMenu&) override
    {
        auto item = std::make_unique<QAction>(QStringLiteral("Playback Speed"));
        item->setProperty(menuItemActionProperty, QStringLiteral("chooseSpeed:"));
        return item;
    }

private:
    void note(std::string call) { log_->push_back(std::move(call)); }

    // Shared ownership keeps the lines readable after the shell has destroyed this player.
    std::shared_ptr<std::vector<std::string>> log_;
    std::unique_ptr<QWidget> window_;
    std::function<void()> onWindowClosed_;
};

} // namespace orvan::test
