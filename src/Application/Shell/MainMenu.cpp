/*
 * Builds the player window's menu bar, keeps its items up to date and carries out their commands.
 * Items hold an action string, a target and an alternate flag as dynamic properties, which
 * validate() and fire() read to route them to the player, the commands_ callbacks, the focused
 * widget or the window. Opening a menu runs menuWillOpen(), which refills the changing menus,
 * validates the items and picks the alternates; closing shows and enables the items again so that
 * their shortcuts work. Constructing the object already calls the player. Connections capture this
 * object, so the menus must not outlive it.
 */
#include "Application/Shell/MainMenu.hpp"

#include "Policy/AppPolicy.hpp"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>

#include <vector>

namespace orvan {

namespace {

// The command, option and control keys of the menus' key equivalents.
constexpr auto command = Qt::ControlModifier;
constexpr auto option = Qt::AltModifier;
constexpr auto control = Qt::MetaModifier;

// The modifiers that tell an item's alternates apart.
constexpr Qt::KeyboardModifiers alternateModifiers = Qt::AltModifier | Qt::MetaModifier;

QKeySequence key(Qt::KeyboardModifiers modifiers, Qt::Key key) { return QKeySequence(QKeyCombination(modifiers, key)); }
QKeySequence bare(Qt::Key key) { return QKeySequence(QKeyCombination(Qt::NoModifier, key)); }

// What an item remembers: its action, its target and whether it stands in
// for the item before it while more modifiers are held.
constexpr const char* actionProperty = menuItemActionProperty;
// The Target as an int; validate() and fire() switch on it.
constexpr const char* targetProperty = "orvanTarget";
// Not set here on the player's track items; a missing property reads as false and so marks an
// ordinary item.
constexpr const char* alternateProperty = "orvanAlternate";
// Tells how to read the item's data: 1 for a 64-bit number, 2 for a path. A missing property reads
// as 0, meaning that nothing is represented.
constexpr const char* representedKind = "orvanRepresented";

// An object holding neither a number nor a path leaves the item untouched; on a new item
// represented() then gives monostate.
void setRepresented(QAction& item, const MenuRepresentedObject& object)
{
    if (const auto* id = std::get_if<std::int64_t>(&object)) {
        item.setData(QVariant::fromValue<qint64>(*id));
        item.setProperty(representedKind, 1);
    } else if (const auto* url = std::get_if<std::filesystem::path>(&object)) {
        item.setData(QString::fromStdString(url->string()));
        item.setProperty(representedKind, 2);
    }
}

MenuRepresentedObject represented(const QAction& item)
{
    switch (item.property(representedKind).toInt()) {
    case 1:
        return static_cast<std::int64_t>(item.data().toLongLong());
    case 2:
        return std::filesystem::path(item.data().toString().toStdString());
    default:
        return std::monostate {};
    }
}

Qt::KeyboardModifiers modifiersOf(const QAction& item)
{
    const QKeySequence shortcut = item.shortcut();
    // Only the first key combination of the sequence counts; an item without a shortcut has no
    // modifiers.
    return shortcut.isEmpty() ? Qt::NoModifier : shortcut[0].keyboardModifiers();
}

} // namespace

// Follows the modifier keys while a menu is open, so its alternates change
// as they are pressed and released.
class MainMenu::ModifierWatch final : public QObject {
public:
    explicit ModifierWatch(MainMenu& owner)
        : owner_(owner)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const auto* keyEvent = static_cast<QKeyEvent*>(event);
            owner_.watchModifiers(*menu, keyEvent->key(), event->type() == QEvent::KeyPress, keyEvent->modifiers());
        }
        // The event is only observed: returning false lets the menu still handle the key.
        return false;
    }

private:
    MainMenu& owner_;
};

// The window, the bar and the player are kept as references, not owned. An empty heldModifiers
// falls back to asking Qt for the keyboard's current state.
MainMenu::MainMenu(QWidget& window, QMenuBar& bar, PlayerWindowControlling& player, Commands commands,
    std::function<Qt::KeyboardModifiers()> heldModifiers)
    : window_(window)
    , bar_(bar)
    , player_(player)
    , commands_(std::move(commands))
    , heldModifiers_(heldModifiers ? std::move(heldModifiers) : [] { return QGuiApplication::queryKeyboardModifiers(); })
    , modifierWatch_(new ModifierWatch(*this))
    , barAlive_(&bar)
{
    // The bar owns the watch, which can therefore outlive this object. It is installed on menus
    // alone, and the destructor deletes those.
    modifierWatch_->setParent(&bar_);
    // The bar lives in the window's own title strip, on every desktop.
    bar_.setNativeMenuBar(false);
    bar_.setStyleSheet(QStringLiteral("QMenuBar { background: transparent; color: white; }"
                                      "QMenuBar::item { background: transparent; padding: 4px 7px; }"
                                      "QMenuBar::item:selected { background: rgba(255, 255, 255, 40); }"));
    // The order of these calls is the order of the menus on the bar.
    buildApplicationMenu();
    buildFileMenu();
    buildEditMenu();
    buildViewMenu();
    buildPlaybackMenu();
    videoMenu_ = addMenu(QStringLiteral("Video"));
    audioMenu_ = addMenu(QStringLiteral("Audio"));
    subtitlesMenu_ = addMenu(QStringLiteral("Subtitles"));
    // Filled now and not just on opening, because addItem() also registers the shortcuts, which
    // have to work before the menu is first opened.
    populateVideoMenu(false);
    populateAudioMenu();
    populateSubtitlesMenu(false);
    buildWindowMenu();
}

// The menus go with the menu that serves them, so no item outlives it.
MainMenu::~MainMenu()
{
    // This test has to come before any use of bar_, as the bar may have been destroyed first, and
    // its child menus with it.
    if (!barAlive_)
        return;
    // actions() returns a copy of the list, so deleting a menu, which takes its own action off the
    // bar, does not disturb the loop.
    for (QAction* top : bar_.actions())
        delete top->menu();
    bar_.clear();
}

QMenu* MainMenu::addMenu(const QString& title)
{
    QMenu* menu = bar_.addMenu(title);
    menu->installEventFilter(modifierWatch_);
    // The menu is also the context object, so the connection ends with it.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { menuWillOpen(*menu); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this, menu] { menuDidClose(*menu); });
    return menu;
}

QMenu* MainMenu::menu(const QString& title) const
{
    // Open Recent hangs under File and is not among the bar's actions, so it is matched
    // separately.
    if (recentMenu_ && title == recentMenu_->title())
        return recentMenu_;
    for (QAction* top : bar_.actions()) {
        if (top->text() == title)
            return top->menu();
    }
    return nullptr;
}

QAction* MainMenu::item(const QMenu& menu, const std::string& action)
{
    QAction* first = nullptr;
    for (QAction* each : menu.actions()) {
        if (actionOf(*each) != action)
            continue;
        // One action can belong to two items: the Video menu has "resizeToActualSizeAndCenter:" as
        // the Alt alternate of Actual Size and again under the Z key. With the alternate hidden
        // the Z item is returned; with both showing, the alternate, which comes first. A hidden
        // item is returned only when no visible one matches.
        if (each->isVisible())
            return each;
        if (!first)
            first = each;
    }
    return first;
}

std::string MainMenu::actionOf(const QAction& item)
{
    // A missing property gives an empty string. validateAll() and menuDidClose() take that as the
    // mark of separators and headings and leave them alone.
    return item.property(actionProperty).toString().toStdString();
}

QAction* MainMenu::addItem(QMenu& menu, const QString& title, const std::string& action, QKeySequence key,
    Target target, bool isAlternate)
{
    auto* item = new QAction(title, &menu);
    item->setProperty(actionProperty, QString::fromStdString(action));
    item->setProperty(targetProperty, static_cast<int>(target));
    item->setProperty(alternateProperty, isAlternate);
    item->setShortcut(key);
    if (action == "closeMediaOrAbout:")
        // Ctrl+W reaches the About panel too.
        item->setShortcutContext(Qt::ApplicationShortcut);
    menu.addAction(item);
    // The window gets the item too, so the shortcut is tied to the window and not just to the
    // menu. Deleting the item later takes it off both.
    if (!key.isEmpty())
        window_.addAction(item);
    QObject::connect(item, &QAction::triggered, item, [this, item] { fire(*item); });
    return item;
}

void MainMenu::buildApplicationMenu()
{
    QMenu& menu = *addMenu(QStringLiteral("Orvan"));
    // An empty key leaves an item without a shortcut, and addItem() then keeps it out of the
    // window's actions.
    addItem(menu, QStringLiteral("About Orvan"), "showAboutPanel:", {}, Target::delegate);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Make Default Video Player"), "makeDefaultVideoPlayer:", {}, Target::delegate);
    addItem(menu, QStringLiteral("Make Default Audio Player"), "makeDefaultAudioPlayer:", {}, Target::delegate);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Quit Orvan"), "terminate:", key(command, Qt::Key_Q), Target::application);
}

void MainMenu::buildFileMenu()
{
    QMenu& menu = *addMenu(QStringLiteral("File"));
    addItem(menu, QStringLiteral("Open…"), "openDocument:", key(command, Qt::Key_O), Target::player);
    // A submenu does not pass through addMenu(), so the event filter and both connections are set
    // up here. Its entries come from populateRecentMenu() when it opens.
    recentMenu_ = menu.addMenu(QStringLiteral("Open Recent"));
    recentMenu_->installEventFilter(modifierWatch_);
    QObject::connect(recentMenu_, &QMenu::aboutToShow, recentMenu_, [this] { menuWillOpen(*recentMenu_); });
    QObject::connect(recentMenu_, &QMenu::aboutToHide, recentMenu_, [this] { menuDidClose(*recentMenu_); });
    menu.addSeparator();
    addItem(menu, QStringLiteral("Export Frame…"), "exportFrame:", key(command, Qt::Key_E), Target::player);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Close Media"), "closeMediaOrAbout:", key(command, Qt::Key_W), Target::delegate);
    // Read once: a later policy change neither adds nor removes it.
    if (AppPolicy::Experimental::stealthModeAvailable()) {
        menu.addSeparator();
        addItem(menu, QStringLiteral("Stealth Mode"), "toggleStealthMode:", {}, Target::player);
    }
}

void MainMenu::buildEditMenu()
{
    QMenu& menu = *addMenu(QStringLiteral("Edit"));
    addItem(menu, QStringLiteral("Undo"), "undoMediaChange:", key(command, Qt::Key_Z), Target::player);
    addItem(menu, QStringLiteral("Redo"), "redoMediaChange:", key(command | Qt::ShiftModifier, Qt::Key_Z),
        Target::player);
    menu.addSeparator();
    // The action of a firstResponder item names a method of the focused widget: "cut:" stands for
    // cut().
    addItem(menu, QStringLiteral("Cut"), "cut:", key(command, Qt::Key_X), Target::firstResponder);
    addItem(menu, QStringLiteral("Copy"), "copy:", key(command, Qt::Key_C), Target::firstResponder);
    // Unlike Cut and Copy, this goes to the player and not to the focused widget.
    addItem(menu, QStringLiteral("Paste"), "pasteMedia:", key(command, Qt::Key_V), Target::player);
    addItem(menu, QStringLiteral("Delete"), "delete:", {}, Target::firstResponder);
    addItem(menu, QStringLiteral("Select All"), "selectAll:", key(command, Qt::Key_A), Target::firstResponder);
}

void MainMenu::buildViewMenu()
{
    QMenu& menu = *addMenu(QStringLiteral("View"));
    // The title is a starting value: validate() writes back whatever title the player leaves in
    // the item's state.
    addItem(menu, QStringLiteral("Hide Controls"), "toggleControls:", bare(Qt::Key_C), Target::player);
    addItem(menu, QStringLiteral("Show Time Scale"), "toggleTimeScale:", {}, Target::player);
}

void MainMenu::buildPlaybackMenu()
{
    QMenu& menu = *addMenu(QStringLiteral("Playback"));
    addItem(menu, QStringLiteral("Play"), "togglePlayPauseCommand:", bare(Qt::Key_K), Target::player);
    // The speed row: the player's own item, validated and fired as the others.
    QAction* speedRow = player_.playbackSpeedRow(menu).release();
    // The ownership given up by release() passes to the menu here. The row's action string is not
    // set in this function; without one from the player, validateAll() would pass the row over.
    speedRow->setParent(&menu);
    speedRow->setProperty(targetProperty, static_cast<int>(Target::player));
    speedRow->setProperty(alternateProperty, false);
    menu.addAction(speedRow);
    QObject::connect(speedRow, &QAction::triggered, speedRow, [this, speedRow] { fire(*speedRow); });
    menu.addSeparator();
    addItem(menu, QStringLiteral("Back 5s"), "seekBack:", bare(Qt::Key_Left), Target::player);
    addItem(menu, QStringLiteral("Forward 5s"), "seekForward:", bare(Qt::Key_Right), Target::player);
    addItem(menu, QStringLiteral("Back 30s"), "seekBackLong:", key(Qt::ShiftModifier, Qt::Key_Left), Target::player);
    addItem(menu, QStringLiteral("Forward 30s"), "seekForwardLong:", key(Qt::ShiftModifier, Qt::Key_Right),
        Target::player);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Track Backward"), "trackBackward:", bare(Qt::Key_J), Target::player);
    addItem(menu, QStringLiteral("Track Forward"), "trackForward:", bare(Qt::Key_L), Target::player);
    addItem(menu, QStringLiteral("Previous Frame"), "previousFrame:", bare(Qt::Key_Comma), Target::player);
    addItem(menu, QStringLiteral("Next Frame"), "nextFrame:", bare(Qt::Key_Period), Target::player);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Seek with Gestures"), "togglePlaybackGestureControl:", {}, Target::player);
}

void MainMenu::buildWindowMenu()
{
    QMenu& menu = *addMenu(QStringLiteral("Window"));
    addItem(menu, QStringLiteral("Minimize"), "performMiniaturize:", key(command, Qt::Key_M), Target::window);
    addItem(menu, QStringLiteral("Bring All to Front"), "arrangeInFront:", {}, Target::window);
}

// An item with its alternates: with Alt it also centres the window; with
// Meta (the strict forms) it sizes only when that scale fits.
void MainMenu::addSizeItems(QMenu& menu, const QString& title, const std::string& name, Qt::Key digit,
    bool strictForms)
{
    const QString centred = title + QStringLiteral(" and Center");
    // The plain item must come first with its alternates right behind it, as showAlternates()
    // takes such a run as one group. For "ActualSize" and Key_1 this gives Ctrl+1 for
    // "resizeToActualSize:" and Ctrl+Alt+1 for "resizeToActualSizeAndCenter:".
    addItem(menu, title, "resizeTo" + name + ":", key(command, digit), Target::player);
    addItem(menu, centred, "resizeTo" + name + "AndCenter:", key(command | option, digit), Target::player, true);
    if (!strictForms)
        return;
    // In the same example Ctrl+Meta+1 gets "resizeToStrictActualSize:" and Ctrl+Meta+Alt+1 gets
    // "resizeToStrictActualSizeAndCenter:".
    addItem(menu, title, "resizeToStrict" + name + ":", key(command | control, digit), Target::player, true);
    addItem(menu, centred, "resizeToStrict" + name + "AndCenter:", key(command | control | option, digit),
        Target::player, true);
}

void MainMenu::clear(QMenu& menu)
{
    // The menu's own items go (also from the window); what it only shows
    // (a submenu's item) is taken off.
    for (QAction* each : menu.actions()) {
        // Deleting an item also takes it out of the menu, but the loop runs over a copy of the
        // list. Pointers to items of a refilled menu dangle after this.
        if (each->parent() == &menu)
            delete each;
    }
    menu.clear();
}

void MainMenu::populateVideoMenu(bool showingColorManagement)
{
    QMenu& menu = *videoMenu_;
    clear(menu);
    addSizeItems(menu, QStringLiteral("Half Size"), "HalfSize", Qt::Key_0, true);
    addSizeItems(menu, QStringLiteral("Actual Size"), "ActualSize", Qt::Key_1, true);
    addSizeItems(menu, QStringLiteral("Double Size"), "DoubleSize", Qt::Key_2, true);
    addItem(menu, QStringLiteral("Fit to Screen"), "fitToScreen:", key(command, Qt::Key_3), Target::player);
    // There are no strict forms here, so holding Meta matches no alternate and the plain item
    // stays.
    addSizeItems(menu, QStringLiteral("Match Physical Pixels"), "PhysicalPixels", Qt::Key_9, false);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Actual Size and Center"), "resizeToActualSizeAndCenter:", bare(Qt::Key_Z),
        Target::player);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Full Screen"), "toggleFullScreen:", bare(Qt::Key_F), Target::player);
    addItem(menu, QString::fromStdString(player_.projectionMenuTitle()), "toggleProjection:", bare(Qt::Key_G),
        Target::player);
    addTrackSection(menu, MenuTrackKind::video);
    if (!showingColorManagement)
        return;
    for (const MenuItemState& each : player_.colorProfileMenuItems()) {
        // An entry with neither title nor action stands for a separator; one with a title alone
        // becomes a heading.
        if (each.title.empty() && each.action.empty()) {
            menu.addSeparator();
            continue;
        }
        // The conversion switch keeps its key while the colour items show.
        const QKeySequence shortcut = each.action == "toggleColorProfile:" ? key(command, Qt::Key_L) : QKeySequence();
        QAction* item = addItem(menu, QString::fromStdString(each.title), each.action, shortcut, Target::player);
        setRepresented(*item, each.representedObject);
        // validateAll() and menuDidClose() skip items without an action, so a heading disabled
        // here stays disabled.
        if (each.action.empty())
            item->setEnabled(false);
    }
}

void MainMenu::populateAudioMenu()
{
    QMenu& menu = *audioMenu_;
    clear(menu);
    addItem(menu, QStringLiteral("Louder"), "louder:", bare(Qt::Key_Up), Target::player);
    addItem(menu, QStringLiteral("Quieter"), "quieter:", bare(Qt::Key_Down), Target::player);
    addItem(menu, QStringLiteral("Mute"), "toggleMute:", bare(Qt::Key_M), Target::player);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Control Volume with Gestures"), "toggleVolumeGestureControl:", {}, Target::player);
    addTrackSection(menu, MenuTrackKind::audio);
}

void MainMenu::populateSubtitlesMenu(bool showingSoundAnalysis)
{
    QMenu& menu = *subtitlesMenu_;
    clear(menu);
    addItem(menu, QStringLiteral("Show Subtitles"), "toggleSubtitles:", bare(Qt::Key_S), Target::player);
    addTrackSection(menu, MenuTrackKind::subtitle);
    menu.addSeparator();
    addItem(menu, QStringLiteral("Attach Subtitles…"), "attachSubtitles:", {}, Target::player);
    addItem(menu, QStringLiteral("Detach Subtitles"), "detachSubtitles:", {}, Target::player);
    // False at construction; menuWillOpen() passes true only if the policy allows the analysis and
    // Alt is held.
    if (showingSoundAnalysis) {
        menu.addSeparator();
        addItem(menu, QStringLiteral("Analyze Audio for Speech…"), "analyzeAudioForSpeech:", {}, Target::player);
    }
}

void MainMenu::addTrackSection(QMenu& menu, MenuTrackKind kind)
{
    struct Adjacent {
        QString next;
        std::string nextAction;
        QString previous;
        std::string previousAction;
        Qt::Key key;
        Qt::KeyboardModifiers previousModifiers;
    };
    // The lambda is called on the spot, so adjacent can be const. The subtitle case breaks out of
    // the switch to the final return, which leaves no path without a value.
    const Adjacent adjacent = [&]() -> Adjacent {
        switch (kind) {
        case MenuTrackKind::video:
            // Ctrl+Y, where its twins take Shift.
            return { QStringLiteral("Next Video Track"), "nextVideoTrack:", QStringLiteral("Previous Video Track"),
                "previousVideoTrack:", Qt::Key_Y, command };
        case MenuTrackKind::audio:
            return { QStringLiteral("Next Audio Track"), "nextAudioTrack:", QStringLiteral("Previous Audio Track"),
                "previousAudioTrack:", Qt::Key_T, Qt::ShiftModifier };
        case MenuTrackKind::subtitle:
            break;
        }
        return { QStringLiteral("Next Subtitle Track"), "nextSubtitleTrack:", QStringLiteral("Previous Subtitle Track"),
            "previousSubtitleTrack:", Qt::Key_U, Qt::ShiftModifier };
    }();
    auto tracks = player_.trackMenuItems(kind);
    // Without tracks the menu gets neither the separators nor the next and previous items, and so
    // has no shortcuts for them either.
    if (tracks.empty())
        return;
    menu.addSeparator();
    // The player's items call its choice themselves; the menu validates
    // them as its own (the heading, without an action, stays disabled).
    for (auto& track : tracks) {
        QAction* item = track.release();
        // The menu takes over the ownership released above, so clear() deletes the item at the
        // next refill.
        item->setParent(&menu);
        item->setProperty(targetProperty, static_cast<int>(Target::player));
        // A 64-bit number in the data is tagged as such, so that represented() hands it to the
        // player when the item is validated.
        if (item->data().typeId() == QMetaType::LongLong)
            item->setProperty(representedKind, 1);
        menu.addAction(item);
    }
    menu.addSeparator();
    // For audio this gives T for the next track and Shift+T for the previous one; for video, Y and
    // Ctrl+Y.
    addItem(menu, adjacent.next, adjacent.nextAction, bare(adjacent.key), Target::player);
    addItem(menu, adjacent.previous, adjacent.previousAction, key(adjacent.previousModifiers, adjacent.key),
        Target::player);
}

void MainMenu::populateRecentMenu()
{
    QMenu& menu = *recentMenu_;
    clear(menu);
    const auto recents = player_.recentDocumentURLs();
    for (const auto& url : recents) {
        // The title shows only the file name, while the item represents the full path. Files of
        // the same name in two folders look alike but keep their own paths.
        QAction* item = addItem(menu, QString::fromStdString(url.filename().string()), "openRecent:", {},
            Target::player);
        setRepresented(*item, url);
    }
    if (!recents.empty())
        menu.addSeparator();
    // Added even when there are no recent files; only the separator depends on them.
    addItem(menu, QStringLiteral("Clear Menu"), "clearRecentDocuments:", {}, Target::player);
}

void MainMenu::menuWillOpen(QMenu& menu)
{
    // Read once, so that filling the menu and choosing its alternates agree on the keys held.
    const Qt::KeyboardModifiers held = heldModifiers_();
    // This has to come before the refill, which asks the player for its track items.
    if (&menu == videoMenu_ || &menu == audioMenu_ || &menu == subtitlesMenu_)
        player_.refreshTrackList();
    // Alt held at this moment adds the colour items to Video and, if the policy allows, the speech
    // analysis to Subtitles; pressing it later only swaps alternates. Menus not named here keep
    // the items they were built with.
    if (&menu == recentMenu_)
        populateRecentMenu();
    else if (&menu == audioMenu_)
        populateAudioMenu();
    else if (&menu == videoMenu_)
        populateVideoMenu(held.testFlag(option));
    else if (&menu == subtitlesMenu_)
        populateSubtitlesMenu(AppPolicy::Experimental::soundAnalysisAvailable() && held.testFlag(option));
    // Runs after the refill, so that new items are covered. Alternates about to be hidden are
    // validated as well, and so have their state when a modifier key brings them up.
    validateAll(menu);
    showAlternates(menu, held);
}

void MainMenu::menuDidClose(QMenu& menu)
{
    for (QAction* each : menu.actions()) {
        // Separators need no reset, and enabling a heading would make it look like a command.
        if (actionOf(*each).empty())
            continue;
        // Qt does not fire the shortcut of a hidden or disabled item. State left over from the
        // open menu would block keys later, such as Ctrl+Alt+1 of a hidden alternate. fire()
        // validates anew when the key comes, so enabling the item here does not bypass that check.
        each->setVisible(true);
        each->setEnabled(true);
    }
}

void MainMenu::revalidateOpenMenus()
{
    for (QAction* top : bar_.actions()) {
        // Only the state of the items is renewed: nothing is refilled, and the choice of
        // alternates stays. A bar action without a menu is passed over.
        if (QMenu* open = top->menu(); open && open->isVisible())
            validateAll(*open);
    }
}

void MainMenu::validateAll(QMenu& menu)
{
    for (QAction* each : menu.actions()) {
        if (!actionOf(*each).empty())
            each->setEnabled(validate(*each));
    }
}

bool MainMenu::validate(QAction& item)
{
    const std::string action = actionOf(item);
    switch (static_cast<Target>(item.property(targetProperty).toInt())) {
    case Target::player: {
        // The player gets a copy of the item's title and check mark, and what it leaves there is
        // written back below. Validating therefore changes the item as well as giving an answer.
        MenuItemState state { action, represented(item), item.text().toStdString(), std::nullopt };
        if (item.isCheckable())
            state.checked = item.isChecked();
        const bool enabled = player_.validateMenuItem(state);
        item.setText(QString::fromStdString(state.title));
        // No value means that the item carries no check mark at all; false means that it can be
        // checked but is not.
        item.setCheckable(state.checked.has_value());
        if (state.checked)
            item.setChecked(*state.checked);
        return enabled;
    }
    case Target::delegate:
        // Without the callback both items are disabled.
        if (action == "makeDefaultVideoPlayer:" || action == "makeDefaultAudioPlayer:")
            return commands_.validateDelegateItem && commands_.validateDelegateItem(action);
        return action == "showAboutPanel:" || action == "closeMediaOrAbout:";
    case Target::application:
        return true;
    case Target::firstResponder: {
        QWidget* focus = QApplication::focusWidget();
        // Drops the trailing colon and adds the parentheses of a Qt signature: "copy:" has 5
        // characters, the first 4 remain, and the result is "copy()". The item is enabled only if
        // the focused widget's meta-object knows that method, so an action for this target must
        // end in a colon.
        const QByteArray method = QByteArray::fromStdString(action.substr(0, action.size() - 1)) + "()";
        return focus && focus->metaObject()->indexOfMethod(method) >= 0;
    }
    case Target::window:
        return window_.isVisible();
    }
    // Reached when the stored number matches none of the cases.
    return false;
}

void MainMenu::showAlternates(QMenu& menu, Qt::KeyboardModifiers held)
{
    // Ctrl and Shift are masked out here, and from the shortcuts compared below, so only Alt and
    // Meta choose.
    const Qt::KeyboardModifiers wanted = held & alternateModifiers;
    const auto items = menu.actions();
    for (qsizetype first = 0; first < items.size(); ++first) {
        if (items[first]->property(alternateProperty).toBool())
            continue;
        // A group is a plain item and the run of alternates behind it. For Half Size the plain
        // item is at 0 with three alternates, so end becomes 4; holding Alt chooses 1, Meta 2,
        // both 3, and neither leaves 0.
        qsizetype end = first + 1;
        while (end < items.size() && items[end]->property(alternateProperty).toBool())
            ++end;
        // An item without alternates keeps the visibility it has.
        if (end == first + 1)
            continue;
        // The plain item is the fallback when no alternate matches the held keys exactly.
        qsizetype chosen = first;
        for (qsizetype each = first + 1; each < end; ++each) {
            if ((modifiersOf(*items[each]) & alternateModifiers) == wanted)
                chosen = each;
        }
        for (qsizetype each = first; each < end; ++each)
            items[each]->setVisible(each == chosen);
        // The loop's own increment then lands on end, the first item after the group.
        first = end - 1;
    }
}

bool MainMenu::watchModifiers(QMenu& menu, int key, bool pressed, Qt::KeyboardModifiers modifiers)
{
    Qt::KeyboardModifier changed;
    switch (key) {
    case Qt::Key_Alt:
        changed = Qt::AltModifier;
        break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        changed = Qt::MetaModifier;
        break;
    default:
        // Other keys leave the alternates as they are.
        return false;
    }
    // The event's modifiers may not reflect the very key that caused it, so that flag is set from
    // the press or release. With Alt held, pressing Meta gives both; releasing Alt then leaves
    // Meta alone.
    modifiers.setFlag(changed, pressed);
    showAlternates(menu, modifiers);
    return true;
}

void MainMenu::fire(QAction& item)
{
    // A shortcut reaches a command only when its validation allows it now.
    if (!validate(item))
        return;
    const std::string action = actionOf(item);
    switch (static_cast<Target>(item.property(targetProperty).toInt())) {
    case Target::player: {
        // Built after validate(), which may have changed the title. No check mark is passed on;
        // the item itself goes along as the sender.
        MenuItemState state { action, represented(item), item.text().toStdString(), std::nullopt };
        state.sender = &item;
        player_.perform(state);
        return;
    }
    case Target::delegate:
        // A callback that was not supplied makes its command do nothing.
        if (action == "showAboutPanel:" && commands_.showAboutPanel)
            commands_.showAboutPanel();
        else if (action == "closeMediaOrAbout:" && commands_.closeMediaOrAbout)
            commands_.closeMediaOrAbout();
        else if (action == "makeDefaultVideoPlayer:" && commands_.makeDefaultVideoPlayer)
            commands_.makeDefaultVideoPlayer();
        else if (action == "makeDefaultAudioPlayer:" && commands_.makeDefaultAudioPlayer)
            commands_.makeDefaultAudioPlayer();
        return;
    case Target::application:
        if (commands_.quit)
            commands_.quit();
        return;
    case Target::firstResponder:
        // The focus is asked for again, and the method is called by its name without the colon,
        // matching the lookup in validate().
        if (QWidget* focus = QApplication::focusWidget())
            QMetaObject::invokeMethod(focus, action.substr(0, action.size() - 1).c_str());
        return;
    case Target::window:
        // The other window item, "arrangeInFront:", takes the else branch.
        if (action == "performMiniaturize:") {
            window_.showMinimized();
        } else {
            window_.raise();
            window_.activateWindow();
        }
        return;
    }
}

} // namespace orvan
