#pragma once

#include "Window/Controller/PlayerWindowControlling.hpp"

#include <QKeySequence>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <Qt>

#include <functional>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace orvan {

// The program's command surface: nine menus in the player window's menu
// bar, built once, with the player as the target of almost every command.
// Every item's action is also the window's, so its shortcut works while the
// bar is hidden. Titles, check marks and enabling come from validation,
// which runs when a menu is about to show and again when a shortcut fires;
// once a menu hides, its items are enabled again, so a shortcut always
// reaches that check. The Video, Audio, Subtitles and Open Recent menus are
// filled anew each time they open (tracks, recent documents, and with Alt
// held the colour items). Of an item and its alternates (the same key with
// Alt, Meta or both added) an open menu shows the one the held modifiers
// ask for, live. Main thread only.
class MainMenu final {
public:
    // What the menu asks of the application rather than the player.
    struct Commands {
        std::function<void()> showAboutPanel;
        std::function<void()> closeMediaOrAbout;
        std::function<void()> quit;
        std::function<void()> makeDefaultVideoPlayer;
        std::function<void()> makeDefaultAudioPlayer;
        // The delegate's answer for its default-player items; none leaves
        // them disabled.
        std::function<bool(const std::string& action)> validateDelegateItem;
    };

    MainMenu(QWidget& window, QMenuBar& bar, PlayerWindowControlling& player, Commands commands,
        std::function<Qt::KeyboardModifiers()> heldModifiers = {});
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    QMenuBar& bar() const { return bar_; }
    // The top-level menu of that title ("File"), or Open Recent; null for none.
    QMenu* menu(const QString& title) const;
    // The visible item of the menu that sends the action, else the first
    // item that sends it; null for none.
    static QAction* item(const QMenu& menu, const std::string& action);
    static std::string actionOf(const QAction& item);

    // What a menu does as it opens and closes: refills, validates and picks
    // the alternates for the held modifiers; then enables every item again.
    void menuWillOpen(QMenu& menu);
    void menuDidClose(QMenu& menu);
    // Validates the items of every menu that is open now again.
    void revalidateOpenMenus();

private:
    enum class Target { player,
        delegate,
        application,
        firstResponder,
        window };

    QMenu* addMenu(const QString& title);
    QAction* addItem(QMenu& menu, const QString& title, const std::string& action, QKeySequence key, Target target,
        bool isAlternate = false);
    void addSizeItems(QMenu& menu, const QString& title, const std::string& name, Qt::Key key, bool strictForms);
    void addTrackSection(QMenu& menu, MenuTrackKind kind);

    void buildApplicationMenu();
    void buildFileMenu();
    void buildEditMenu();
    void buildViewMenu();
    void buildPlaybackMenu();
    void buildWindowMenu();
    void populateVideoMenu(bool showingColorManagement);
    void populateAudioMenu();
    void populateSubtitlesMenu(bool showingSoundAnalysis);
    void populateRecentMenu();
    void clear(QMenu& menu);

    bool validate(QAction& item);
    void validateAll(QMenu& menu);
    void showAlternates(QMenu& menu, Qt::KeyboardModifiers held);
    void fire(QAction& item);
    bool watchModifiers(QMenu& menu, int key, bool pressed, Qt::KeyboardModifiers modifiers);

    QWidget& window_;
    QMenuBar& bar_;
    PlayerWindowControlling& player_;
    Commands commands_;
    std::function<Qt::KeyboardModifiers()> heldModifiers_;
    QMenu* videoMenu_ = nullptr;
    QMenu* audioMenu_ = nullptr;
    QMenu* subtitlesMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    class ModifierWatch;
    friend class ModifierWatch;
    ModifierWatch* modifierWatch_ = nullptr;
    QPointer<QMenuBar> barAlive_;
};

} // namespace orvan
