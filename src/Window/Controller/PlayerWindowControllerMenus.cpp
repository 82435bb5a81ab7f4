// The menus the controller builds itself: the video's context menu, the
// speed row, the colour profile items, and the media commands' work that
// their own owners fill in. Every item built here names its command and
// goes through the command table, as the menu bar's do.
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "SoundAnalysis/SpeechAnalysisCoordinating.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerCommands.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/PlaybackSpeedMenuView.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QWidgetAction>

namespace orvan {

namespace {

// The speed rows' player: the window's playback and its navigation.
class SpeedRowPlayer final : public PlaybackSpeedMenuPlayer {
public:
    explicit SpeedRowPlayer(PlayerWindowController& player)
        : player_(player)
    {
    }
    // Read from the playback at each call, so a row that outlives a speed change still gets the
    // present speed.
    double currentSpeed() const override { return player_.playback()->state().speed; }
    void selectSpeed(double speed, const std::vector<double>& choices) override
    {
        PlaybackOperations::selectPreferredNormalPlaybackSpeed(speed, player_.navigation(), choices);
    }

private:
    // A plain reference: the shared pointer handed to each row keeps this object alive, but not
    // the controller behind it.
    PlayerWindowController& player_;
};

// Turns an action back into the form the command table takes: the command name from its property,
// the track id from its data, the title without its key. It is read afresh at each use, so what
// validation last wrote to the action is what the command sees.
MenuItemState itemState(QAction& item)
{
    MenuItemState state;
    state.action = item.property(menuItemActionProperty).toString().toStdString();
    // Only 64-bit integer data becomes a represented object; an item with other data, or none,
    // keeps the default one.
    if (item.data().typeId() == QMetaType::LongLong)
        state.representedObject = static_cast<std::int64_t>(item.data().toLongLong());
    // The part before the first tab: "Full Screen\tF" gives "Full Screen". Without the cut,
    // withKeyText would add the key a second time when the text is rebuilt.
    state.title = item.text().section(QLatin1Char('\t'), 0, 0).toStdString();
    // Left unset for an item that cannot be checked, so the menu can tell "no check mark" from
    // "unchecked".
    if (item.isCheckable())
        state.checked = item.isChecked();
    state.sender = &item;
    return state;
}

// A key shown beside the title only: the key bindings own the bare keys.
QString withKeyText(const std::string& title, const std::optional<QString>& key)
{
    // QMenu shows what follows a tab in the shortcut column, and no shortcut is registered for it.
    QString text = QString::fromStdString(title);
    if (key)
        text += QLatin1Char('\t') + *key;
    return text;
}

} // namespace

// Builds the speed row as an action without a parent; the caller must give it one or keep the
// pointer. contextMenu() parents it to the menu and connects it.
std::unique_ptr<QAction> PlayerWindowController::playbackSpeedRow(QMenu& menu)
{
    // Made once and shared by the rows of all later menus, as it holds nothing but the controller.
    if (!speedRowPlayer_)
        speedRowPlayer_ = std::make_shared<SpeedRowPlayer>(*this);
    auto item = std::make_unique<QWidgetAction>(nullptr);
    item->setText(QStringLiteral("Playback Speed"));
    item->setProperty(menuItemActionProperty, QStringLiteral("chooseSpeed:"));
    auto* row = new PlaybackSpeedMenuView(menu, speedRowPlayer_);
    row->setItem(item.get());
    // From here the action owns the row and deletes it with itself.
    item->setDefaultWidget(row);
    MenuItemState state = itemState(*item);
    // Only the enabled state is taken over; a title or check mark that validation sets stays in
    // the local copy.
    item->setEnabled(validateMenuItem(state));
    return item;
}

// Each item of the context menu is validated as the menu opens and runs its
// command through the table.
std::unique_ptr<QMenu> PlayerWindowController::contextMenu()
{
    // Tested before the refresh, so an empty window gets no menu and asks nothing of the player.
    if (!playback_->state().url)
        return nullptr;
    playback_->refreshTrackList();
    // Taken after the refresh, so that it carries the new track list; the file is tested again
    // because the state may have changed with it.
    const PlaybackState state = playback_->state();
    if (!state.url)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QMenu& built = *menu;
    // The menu is the connection's context, so the connection ends with it. The item's state is
    // read when it is triggered, not when it is built.
    const auto connect = [this, &built](QAction& item) {
        QObject::connect(&item, &QAction::triggered, &built, weakly([&item](PlayerWindowController& self, bool) {
            self.perform(itemState(item));
        }));
    };
    const auto add = [&](const std::string& title, const char* action, const std::optional<QString>& key) {
        auto* item = new QAction(withKeyText(title, key), &built);
        item->setProperty(menuItemActionProperty, QString::fromLatin1(action));
        built.addAction(item);
        connect(*item);
    };
    if (state.mediaKind == MediaKind::video) {
        add("Full Screen", "toggleFullScreen:", QStringLiteral("F"));
        add(projectionMenuTitle(), "toggleProjection:", QStringLiteral("G"));
        built.addSeparator();
    }
    // Released and then parented at once: from the setParent call on, the menu deletes the action.
    QAction* row = playbackSpeedRow(built).release();
    row->setParent(&built);
    built.addAction(row);
    connect(*row);
    // These items are not passed to connect: trackMenuItems() has given them their own target,
    // which chooses the track. A kind without items adds no separator either.
    for (const MenuTrackKind kind : { MenuTrackKind::video, MenuTrackKind::audio, MenuTrackKind::subtitle }) {
        auto tracks = trackMenuItems(kind);
        if (tracks.empty())
            continue;
        built.addSeparator();
        for (auto& track : tracks) {
            QAction* item = track.release();
            item->setParent(&built);
            built.addAction(item);
        }
    }
    QObject::connect(&built, &QMenu::aboutToShow, &built, weakly([&built](PlayerWindowController& self) {
        for (QAction* each : built.actions()) {
            MenuItemState item = itemState(*each);
            // Separators carry no command name and are skipped, since there is nothing to
            // validate.
            if (item.action.empty())
                continue;
            // Must run before the lines below, as it may rewrite the title and the check mark in
            // item.
            const bool enabled = self.validateMenuItem(item);
            // Puts the validated title before the old key text. If the text was "Old\tG" and the
            // title is now "New", the result is "New\tG"; an item without a tab stays without a
            // key.
            each->setText(withKeyText(item.title, each->text().contains(QLatin1Char('\t')) ? std::optional<QString>(each->text().section(QLatin1Char('\t'), 1)) : std::nullopt));
            if (item.checked) {
                each->setCheckable(true);
                each->setChecked(*item.checked);
            }
            each->setEnabled(enabled);
        }
    }));
    return menu;
}

bool PlayerWindowController::canToggleColorProfile() const
{
    const PlaybackState state = playback_->state();
    return state.url && state.mediaKind == MediaKind::video;
}

bool PlayerWindowController::canToggleSubtitles() const
{
    const PlaybackState state = playback_->state();
    return state.url && !state.subtitleTracks.empty();
}

// Builds three to five items: an empty one first, the video's and the main display's profile, then
// the projection display's and the conversion switch when they apply. The profile rows have a
// title but no command.
std::vector<MenuItemState> PlayerWindowController::colorProfileMenuItems() const
{
    const ColorProfileDiagnostics profiles = playback_->colorProfileDiagnostics();
    // A profile without a name still gets its row, as "Video Color: Unavailable".
    const auto named = [](const std::string& label, const std::optional<std::string>& name) {
        MenuItemState item;
        item.title = label + name.value_or("Unavailable");
        return item;
    };
    std::vector<MenuItemState> items { {}, named("Video Color: ", profiles.videoProfile),
        named("Main Display Color: ", profiles.displayProfile) };
    // The pointer is tested first, as this may run while no projection coordinator is set.
    if (projectionCoordinator_ && projectionCoordinator_->hasWindow() && projectionCoordinator_->targetDisplayID())
        items.push_back(named("Projection Display Color: ", projectionCoordinator_->activeDisplayColorProfileName()));
    if (auto conversion = colorProfileConversionMenuItem())
        items.push_back(std::move(*conversion));
    return items;
}

std::optional<MenuItemState> PlayerWindowController::colorProfileConversionMenuItem() const
{
    // With no conversion needed there is no item at all, rather than a disabled one.
    if (!playback_->colorProfileDiagnostics().conversionNeeded())
        return std::nullopt;
    MenuItemState item;
    item.action = "toggleColorProfile:";
    item.title = "Convert to Display Color";
    item.checked = isColorProfileApplied_;
    return item;
}

// MARK: - Speech analysis

void PlayerWindowController::analyzeAudioForSpeech() { speechAnalysisCoordinator().analyze(*playback_, window_.get()); }

} // namespace orvan
