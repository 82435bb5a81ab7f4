// The player's commands and their validation. A command repeats only the
// guards that protect its own work; when it may run is the validation's
// business, which perform() asks first, so a disabled command does nothing
// from a shortcut as from a menu.
#include "Window/Controller/PlayerCommands.hpp"

#include "Controls/Gestures/PlayerGestureCoordinating.hpp"
#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Media/Export/FrameExportCoordinating.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Policy/AppPolicy.hpp"
#include "Presentation/PlayerPresentationCoordinating.hpp"
#include "Presentation/ProjectionCoordinating.hpp"
#include "SoundAnalysis/SpeechAnalysisCoordinating.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Geometry/PlayerGeometryCoordinating.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/PlaybackSpeedMenuView.hpp"

#include <QAction>
#include <QWidgetAction>

#include <iterator>

namespace orvan {

namespace {

using Player = PlayerWindowController;
using Item = MenuItemState;

// Returns a copy, a snapshot of the moment. Each call asks the playback again, so code that needs
// several fields to agree should take one copy and read them all from it.
PlaybackState stateOf(Player& player) { return player.playback()->state(); }
bool hasMedia(Player& player) { return stateOf(player).hasMedia(); }
bool hasVideo(Player& player) { return stateOf(player).hasVideo(); }
bool transitioning(Player& player) { return player.mediaReplacement().isTransitioning(); }
bool controlsAlwaysHidden(Player& player)
{
    return player.presentation().controlVisibilityPolicy() == ControlVisibilityPolicy::alwaysHidden;
}

// Shared validators for entries whose title and check mark need no change: they leave the item
// untouched and answer only whether it is enabled.
bool enabledWithMedia(Player& player, Item&) { return hasMedia(player); }
bool enabledWithVideo(Player& player, Item&) { return hasVideo(player); }

// MARK: - Playback

void seekBy(Player& player, double sign, bool isLong)
{
    // The sign gives the direction and the navigation gives the length, so short and long steps
    // are decided in one place. With a step of 5, a sign of -1 asks for -5.
    PlayerNavigationCoordinating& navigation = player.navigation();
    navigation.seekRelative(sign * navigation.seekStep(isLong));
}

bool seekTitle(Player& player, Item& item, std::string_view direction, bool isLong)
{
    // The title is set before the media test, so a disabled item still shows the right text.
    item.title = player.navigation().seekMenuTitle(direction, isLong);
    return hasMedia(player);
}

// The speed row's item: the row's focused speed among its own choices.
void chooseSpeed(Player&, const Item& item)
{
    // Both casts give null for a null pointer or another type, so a call whose sender is not the
    // speed row's action, such as one from a shortcut, falls through to the return below.
    auto* host = qobject_cast<QWidgetAction*>(item.sender);
    auto* row = host ? dynamic_cast<PlaybackSpeedMenuView*>(host->defaultWidget()) : nullptr;
    if (!row || !row->hasPlayer())
        return;
    row->selectFocusedSpeed();
}

void toggleGestureSeeking(Player& player, const Item&)
{
    PlayerGestureCoordinating& gestures = player.gestures();
    // Read once and inverted, then given to both the gestures and the store, so the running
    // setting and the saved one agree.
    const bool enabled = !gestures.isPlaybackControlEnabled();
    gestures.setPlaybackControlEnabled(enabled);
    player.persistence().setPlaybackGestureControlEnabled(enabled);
}

// MARK: - View and video

bool validateTimeScale(Player& player, Item& item)
{
    // The check mark is set whatever the answer, so it stays correct on a disabled item.
    item.checked = player.controlsView().showsTimeScale();
    // Controls that are always hidden rule the time scale out, except for media with sound only.
    // With hidden controls a video gives false and a sound file true.
    return !controlsAlwaysHidden(player) || stateOf(player).isAudioOnly();
}

bool validateControls(Player& player, Item& item)
{
    // The title names what the command will do next, not the present state. It is refused without
    // video and while media is being replaced.
    item.title = controlsAlwaysHidden(player) ? "Show Controls" : "Hide Controls";
    return hasVideo(player) && !transitioning(player);
}

bool validateFullScreen(Player& player, Item& item)
{
    // The title stays the same in both states; the check mark alone tells whether full screen is
    // on.
    item.title = "Full Screen";
    item.checked = player.geometry().isPresentationMode();
    return hasVideo(player);
}

bool validateProjection(Player& player, Item& item)
{
    item.title = player.projectionMenuTitle();
    // The playback is dereferenced here, so this needs the player to have one, as stateOf() does,
    // even when no media is open.
    return player.projectionCoordinator().canToggle(player.window(), *player.playback());
}

bool validateColorProfile(Player& player, Item& item)
{
    item.checked = player.isColorProfileApplied();
    return player.canToggleColorProfile();
}

void toggleColorProfile(Player& player, const Item&)
{
    // The table is handed out by all(), so an entry can be called without its validator; the body
    // therefore tests this itself before it changes anything.
    if (!player.canToggleColorProfile())
        return;
    // The new value is worked out once and given to the window, the playback and the media
    // replacement alike, so that no two of them can end up opposed. The menus are revalidated
    // last, when all three have been told.
    const bool applied = !player.isColorProfileApplied();
    player.setColorProfileApplied(applied);
    player.playback()->setColorProfileEnabled(applied);
    player.mediaReplacement().setColorProfileEnabled(applied);
    player.revalidateMenus();
}

// A size of a kind the window limits may step (0.5, 1 or 2 when they allow).
template <VideoSizePolicy::Kind kind, bool centered>
void forgivingResize(Player& player, const Item&)
{
    // The scale comes from the geometry's current choices, not from the kind itself, so the same
    // command may give another scale in another window. A kind that is absent from the choices
    // does nothing.
    const auto choices = player.geometry().forgivingVideoSizeChoices();
    if (const auto found = choices.find(kind); found != choices.end())
        player.geometry().applyVideoResize(found->second.scale, centered);
}

// Kind and centering are template arguments so that each combination is a plain function that fits
// a table entry. The pair in an entry must be given the same arguments, or the item would be
// validated for one size and perform another.
template <VideoSizePolicy::Kind kind, bool centered>
bool validateForgivingResize(Player& player, Item& item)
{
    return player.geometry().validateForgivingVideoSize(item, kind, centered);
}

// A title with its exact scale. The constants below are template arguments by reference, which
// needs objects with static storage, so they cannot be moved into a function as ordinary locals.
struct StrictSize {
    const char* title;
    double scale;
};
constexpr StrictSize halfSize { "Half Size", 0.5 };
constexpr StrictSize actualSize { "Actual Size", 1 };
constexpr StrictSize doubleSize { "Double Size", 2 };

// Unlike the forgiving sizes, the scale is applied exactly as named or not at all: double size is
// 2, and where 2 is not available nothing changes.
template <const StrictSize& size, bool centered>
void strictResize(Player& player, const Item&)
{
    if (player.geometry().isVideoScaleAvailable(size.scale))
        player.geometry().applyVideoResize(size.scale, centered);
}

template <const StrictSize& size, bool centered>
bool validateStrictResize(Player& player, Item& item)
{
    // Set before availability is asked, so an unavailable size still gets its title.
    item.title = player.geometry().videoSizeTitle(size.title, size.scale, false, centered);
    return player.geometry().isVideoScaleAvailable(size.scale);
}

template <bool centered>
void physicalPixelResize(Player& player, const Item&)
{
    PlayerGeometryCoordinating& geometry = player.geometry();
    // The scale is optional, and the test for it comes first because the availability check
    // dereferences it. It is read afresh here rather than kept from validation, so it fits the
    // geometry at the moment of the command.
    if (const auto scale = geometry.physicalPixelScale(); scale && geometry.isVideoScaleAvailable(*scale))
        geometry.applyVideoResize(*scale, centered);
}

template <bool centered>
bool validatePhysicalPixelResize(Player& player, Item& item)
{
    PlayerGeometryCoordinating& geometry = player.geometry();
    const auto scale = geometry.physicalPixelScale();
    // Without a scale there is nothing to build the usual title from, so a fixed one is chosen
    // here by centering and the item is disabled.
    if (!scale) {
        item.title = centered ? "Match Physical Pixels and Center" : "Match Physical Pixels";
        return false;
    }
    item.title = geometry.videoSizeTitle("Match Physical Pixels", *scale, true, centered);
    return geometry.isVideoScaleAvailable(*scale);
}

// MARK: - Audio

void toggleVolumeGestures(Player& player, const Item&)
{
    player.volumeCoordinator().toggleGestureEnabled();
}

bool validateMute(Player& player, Item& item)
{
    // One snapshot serves both the title and the answer, so they describe the same moment.
    const PlaybackState state = stateOf(player);
    item.title = state.isMuted ? "Unmute" : "Mute";
    return state.hasMedia();
}

// MARK: - Subtitles

bool validateSpeechAnalysis(Player& player, Item&)
{
    const PlaybackState state = stateOf(player);
    // Having media is not enough: an audio track must be selected and no analysis may be running,
    // so a second one cannot be started from the menu meanwhile.
    return state.hasMedia() && state.selectedAudioTrackID && !player.speechAnalysisCoordinator().isAnalyzing();
}

// MARK: - Files and media

void exportFrame(Player& player, const Item&)
{
    // The same three conditions as in validateExportFrame(); a change to one belongs in the other
    // too, or the menu will offer an export that does nothing.
    if (!hasVideo(player) || transitioning(player) || player.frameExportCoordinator().isExporting())
        return;
    // The order matters: keyboard navigation is cancelled and the pause is asked for before the
    // position is read, because the export below uses that position and not a later one.
    player.navigation().cancelKeyboardNavigation();
    PlaybackOperations::pause(player.navigation());
    // Read after the pause was asked for: the frame it holds.
    const double position = player.controlsView().keyboardSeekBasePosition();
    player.frameExportCoordinator().exportFrame(*player.playback(), position, player.window());
}

bool validateExportFrame(Player& player, Item&)
{
    return hasVideo(player) && !transitioning(player) && !player.frameExportCoordinator().isExporting();
}

bool validateUndo(Player& player, Item& item)
{
    const MediaChangeHistory& journal = player.history().journal();
    const auto name = journal.undoActionName();
    // The index counts the changes that can be undone. With three entries, index 3 allows only
    // undo, index 0 only redo, and 1 or 2 allow both.
    const bool undoable = !transitioning(player) && journal.index() > 0;
    item.title = undoable && name ? "Undo " + *name : "Undo";
    // Stricter than the title's condition: the item may name the change and still be disabled,
    // when there is no destination or the history refuses for now.
    return undoable && journal.undoDestination() && player.history().canUndo();
}

// Mirrors validateUndo() at the other end of the journal: there must be an entry at or after the
// index. With an empty journal, 0 < 0 fails and the title stays plain.
bool validateRedo(Player& player, Item& item)
{
    const MediaChangeHistory& journal = player.history().journal();
    const auto name = journal.redoActionName();
    const bool redoable = !transitioning(player) && journal.index() < journal.entryCount();
    item.title = redoable && name ? "Redo " + *name : "Redo";
    return redoable && journal.redoDestination() && player.history().canRedo();
}

bool validateStealthMode(Player& player, Item& item)
{
    // Needs no media, only that none is being replaced; the check mark is set in either case.
    item.checked = player.isStealthMode();
    return !transitioning(player);
}

// Resolving touches the disk: it runs only as Open Recent opens, one call
// per item.
bool validateOpenRecent(Player& player, Item& item)
{
    // std::get_if gives null when the item carries something other than a path, and the test of
    // the pointer comes first so that it is not dereferenced then. The item is enabled only if
    // resolving yields a path again.
    const auto* url = std::get_if<std::filesystem::path>(&item.representedObject);
    return url && std::holds_alternative<std::filesystem::path>(player.mediaFileResolver().resolve(*url));
}

bool validateClearRecent(Player& player, Item&) { return !player.recentDocumentURLs().empty(); }

bool validateCloseMedia(Player& player, Item&)
{
    MediaReplacementCoordinating& replacement = player.mediaReplacement();
    // Closing is also allowed with nothing open yet, as long as media is pending or a dragged
    // candidate has a playback, so these can be dismissed too.
    return hasMedia(player) || replacement.hasPendingMedia() || replacement.dragCandidatePlayback() != nullptr;
}

// MARK: - Tracks

void trackCommand(Player& player, const Item& item) { player.performTrackCommand(item); }
// No answer from the player counts as disabled.
bool validateTrackCommand(Player& player, Item& item) { return player.validateTrackCommand(item).value_or(false); }

// Wraps one expression in a lambda that captures nothing, with player and item in scope for it. A
// comma in the expression must stand inside parentheses, or the preprocessor takes it for a second
// argument. Undefined again after the table.
#define ORVAN_DO(expression) [](Player& player, [[maybe_unused]] const Item& item) { expression; }

using Kind = VideoSizePolicy::Kind;

// Each entry holds the action's name, what it does, and its validator. A null validator leaves the
// command enabled without conditions, as for opening a document. Names are compared whole, so the
// trailing colon belongs to them. They should be unique, since the search stops at the first match
// and a second entry of that name would not be reached.
const PlayerCommand commands[] = {
    // Playback.
    PlayerCommand { "togglePlayPauseCommand:", ORVAN_DO(PlaybackOperations::togglePlayPause(player.navigation())),
        [](Player& player, Item& item) {
            // States other than paused are all titled Pause, so the item offers to stop whatever
            // the user sees as playing.
            item.title = player.playback()->userFacingPlaybackState() == UserFacingPlaybackState::paused ? "Play"
                                                                                                         : "Pause";
            return hasMedia(player);
        } },
    PlayerCommand { "chooseSpeed:", chooseSpeed,
        [](Player& player, Item&) { return PlaybackOperations::canSelectPreferredNormalPlaybackSpeed(player.navigation()); } },
    PlayerCommand { "seekBack:", ORVAN_DO(seekBy(player, -1, false)),
        [](Player& player, Item& item) { return seekTitle(player, item, "Back", false); } },
    PlayerCommand { "seekForward:", ORVAN_DO(seekBy(player, +1, false)),
        [](Player& player, Item& item) { return seekTitle(player, item, "Forward", false); } },
    PlayerCommand { "seekBackLong:", ORVAN_DO(seekBy(player, -1, true)),
        [](Player& player, Item& item) { return seekTitle(player, item, "Back", true); } },
    PlayerCommand { "seekForwardLong:", ORVAN_DO(seekBy(player, +1, true)),
        [](Player& player, Item& item) { return seekTitle(player, item, "Forward", true); } },
    PlayerCommand { "seekToBeginning:", ORVAN_DO(player.navigation().seek(0, true, std::nullopt)), nullptr },
    PlayerCommand { "seekToEnd:", ORVAN_DO(player.navigation().seek(stateOf(player).duration, true, std::nullopt)),
        nullptr },
    PlayerCommand { "trackBackward:", ORVAN_DO(PlaybackOperations::trackSlowerOrBackward(player.navigation())),
        enabledWithMedia },
    PlayerCommand { "trackForward:", ORVAN_DO(PlaybackOperations::trackFasterOrForward(player.navigation())),
        enabledWithMedia },
    PlayerCommand { "previousFrame:", ORVAN_DO(player.navigation().stepFrame(KeyboardNavigationDirection::backward)),
        enabledWithVideo },
    PlayerCommand { "nextFrame:", ORVAN_DO(player.navigation().stepFrame(KeyboardNavigationDirection::forward)),
        enabledWithVideo },
    PlayerCommand { "togglePlaybackGestureControl:", toggleGestureSeeking,
        [](Player& player, Item& item) {
            // A preference rather than an action on media, so it stays enabled with nothing open.
            item.checked = player.gestures().isPlaybackControlEnabled();
            return true;
        } },
    // View.
    PlayerCommand { "toggleControls:", ORVAN_DO(player.presentation().toggleControls()), validateControls },
    PlayerCommand { "toggleTimeScale:", ORVAN_DO(player.presentation().toggleTimeScale()), validateTimeScale },
    // Video.
    PlayerCommand { "toggleFullScreen:", ORVAN_DO(player.presentation().toggleFullScreen()), validateFullScreen },
    PlayerCommand { "toggleProjection:", ORVAN_DO(player.toggleProjection()), validateProjection },
    PlayerCommand { "resizeToHalfSize:", (forgivingResize<Kind::small, false>), (validateForgivingResize<Kind::small, false>)},
    PlayerCommand { "resizeToHalfSizeAndCenter:", (forgivingResize<Kind::small, true>),
        (validateForgivingResize<Kind::small, true>)},
    PlayerCommand { "resizeToActualSize:", (forgivingResize<Kind::mid, false>), (validateForgivingResize<Kind::mid, false>)},
    PlayerCommand { "resizeToActualSizeAndCenter:", (forgivingResize<Kind::mid, true>),
        (validateForgivingResize<Kind::mid, true>)},
    PlayerCommand { "resizeToDoubleSize:", (forgivingResize<Kind::large, false>),
        (validateForgivingResize<Kind::large, false>)},
    PlayerCommand { "resizeToDoubleSizeAndCenter:", (forgivingResize<Kind::large, true>),
        (validateForgivingResize<Kind::large, true>)},
    PlayerCommand { "resizeToStrictHalfSize:", (strictResize<halfSize, false>), (validateStrictResize<halfSize, false>)},
    PlayerCommand { "resizeToStrictHalfSizeAndCenter:", (strictResize<halfSize, true>),
        (validateStrictResize<halfSize, true>)},
    PlayerCommand { "resizeToStrictActualSize:", (strictResize<actualSize, false>),
        (validateStrictResize<actualSize, false>)},
    PlayerCommand { "resizeToStrictActualSizeAndCenter:", (strictResize<actualSize, true>),
        (validateStrictResize<actualSize, true>)},
    PlayerCommand { "resizeToStrictDoubleSize:", (strictResize<doubleSize, false>),
        (validateStrictResize<doubleSize, false>)},
    PlayerCommand { "resizeToStrictDoubleSizeAndCenter:", (strictResize<doubleSize, true>),
        (validateStrictResize<doubleSize, true>)},
    PlayerCommand { "resizeToPhysicalPixels:", physicalPixelResize<false>, validatePhysicalPixelResize<false> },
    PlayerCommand { "resizeToPhysicalPixelsAndCenter:", physicalPixelResize<true>, validatePhysicalPixelResize<true> },
    PlayerCommand { "fitToScreen:", ORVAN_DO(player.geometry().resizeVideoToFitScreen()),
        [](Player& player, Item&) { return player.geometry().canFitVideoToScreen(); } },
    PlayerCommand { "toggleColorProfile:", toggleColorProfile, validateColorProfile },
    PlayerCommand { "chooseVideoTrack:", trackCommand, validateTrackCommand },
    PlayerCommand { "nextVideoTrack:", trackCommand, validateTrackCommand },
    PlayerCommand { "previousVideoTrack:", trackCommand, validateTrackCommand },
    // Audio.
    PlayerCommand { "louder:", ORVAN_DO(player.volumeCoordinator().increase()), enabledWithMedia },
    PlayerCommand { "quieter:", ORVAN_DO(player.volumeCoordinator().decrease()), enabledWithMedia },
    PlayerCommand { "toggleMute:", ORVAN_DO(player.volumeCoordinator().toggleMute()), validateMute },
    PlayerCommand { "toggleVolumeGestureControl:", toggleVolumeGestures,
        [](Player& player, Item& item) {
            // As with the playback gestures, only the check mark varies and the item remains
            // enabled.
            item.checked = player.volumeCoordinator().isGestureEnabled();
            return true;
        } },
    PlayerCommand { "chooseAudioTrack:", trackCommand, validateTrackCommand },
    PlayerCommand { "nextAudioTrack:", trackCommand, validateTrackCommand },
    PlayerCommand { "previousAudioTrack:", trackCommand, validateTrackCommand },
    // Subtitles.
    PlayerCommand { "toggleSubtitles:", trackCommand, validateTrackCommand },
    PlayerCommand { "attachSubtitles:", trackCommand, validateTrackCommand },
    PlayerCommand { "detachSubtitles:", trackCommand, validateTrackCommand },
    PlayerCommand { "chooseSubtitleTrack:", trackCommand, validateTrackCommand },
    PlayerCommand { "nextSubtitleTrack:", trackCommand, validateTrackCommand },
    PlayerCommand { "previousSubtitleTrack:", trackCommand, validateTrackCommand },
    PlayerCommand { "analyzeAudioForSpeech:", ORVAN_DO(player.analyzeAudioForSpeech()), validateSpeechAnalysis },
    // Files and media.
    PlayerCommand { "exportFrame:", exportFrame, validateExportFrame },
    PlayerCommand { "openDocument:", ORVAN_DO(player.openDocument()), nullptr },
    PlayerCommand { "pasteMedia:", ORVAN_DO(player.pasteMedia()),
        [](Player& player, Item&) { return player.pasteboardHasFileURLs(); } },
    PlayerCommand { "openRecent:", ORVAN_DO(player.openRecent(item.representedObject)), validateOpenRecent },
    PlayerCommand { "clearRecentDocuments:", ORVAN_DO(player.clearRecentDocuments()), validateClearRecent },
    PlayerCommand { "undoMediaChange:", ORVAN_DO(player.undoMediaChange()), validateUndo },
    PlayerCommand { "redoMediaChange:", ORVAN_DO(player.redoMediaChange()), validateRedo },
    PlayerCommand { "toggleStealthMode:", ORVAN_DO(player.toggleStealthMode()), validateStealthMode },
    PlayerCommand { "closeMedia:", ORVAN_DO(player.closeMedia(true, std::nullopt)), validateCloseMedia },
};

#undef ORVAN_DO

} // namespace

namespace PlayerCommands {

// The table has static storage, so the span and the pointers from find() stay valid for as long as
// the program's static data does.
std::span<const PlayerCommand> all() { return { std::begin(commands), std::end(commands) }; }

const PlayerCommand* find(std::string_view name)
{
    // A plain walk through the table, which is short. An unknown name gives null, and callers have
    // to test for it.
    for (const PlayerCommand& each : commands) {
        if (each.name == name)
            return &each;
    }
    return nullptr;
}

bool validate(PlayerWindowController& player, MenuItemState& item)
{
    const PlayerCommand* command = find(item.action);
    // An action that is not in the table passes as valid and its item is left unchanged, whereas
    // perform() answers false for it. So true here does not mean that the command exists.
    return !command || !command->validate || command->validate(player, item);
}

bool perform(PlayerWindowController& player, const MenuItemState& item)
{
    const PlayerCommand* command = find(item.action);
    if (!command)
        return false;
    // Validators write the title and check mark into the item they are given, and the caller's
    // item is const, so they work on a copy that is then dropped. The command itself receives the
    // original.
    MenuItemState checked = item;
    if (command->validate && !command->validate(player, checked))
        return false;
    command->perform(player, item);
    // True means that the command was found, allowed and called, not that it had an effect:
    // choosing a speed without a speed row returns early and still counts as performed.
    return true;
}

} // namespace PlayerCommands

} // namespace orvan
