// The controller's track commands, as the menus and the keys send them:
// each goes to the track selection, which announces what it changed; and
// the validation of their menu items.
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Tracks/TrackSelectionCoordinating.hpp"

#include <QAction>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace orvan {

namespace {

struct TrackChoice {
    MenuTrackKind kind;
    std::string_view action;
};

// Read in both directions: choiceKind() finds the kind for a command, choiceAction() the command
// for a kind. A new kind needs a row here, or its items are built with an empty command name.
constexpr TrackChoice trackChoices[] {
    { MenuTrackKind::video, "chooseVideoTrack:" },
    { MenuTrackKind::audio, "chooseAudioTrack:" },
    { MenuTrackKind::subtitle, "chooseSubtitleTrack:" },
};

std::optional<MenuTrackKind> choiceKind(std::string_view action)
{
    for (const auto& choice : trackChoices) {
        if (choice.action == action)
            return choice.kind;
    }
    return std::nullopt;
}

std::string choiceAction(MenuTrackKind kind)
{
    for (const auto& choice : trackChoices) {
        if (choice.kind == kind)
            return std::string(choice.action);
    }
    return {};
}

// The adjacent-track commands: kind and direction.
struct TrackStep {
    std::string_view action;
    MenuTrackKind kind;
    bool forward;
};

constexpr TrackStep trackSteps[] {
    { "nextVideoTrack:", MenuTrackKind::video, true },
    { "previousVideoTrack:", MenuTrackKind::video, false },
    { "nextAudioTrack:", MenuTrackKind::audio, true },
    { "previousAudioTrack:", MenuTrackKind::audio, false },
    { "nextSubtitleTrack:", MenuTrackKind::subtitle, true },
    { "previousSubtitleTrack:", MenuTrackKind::subtitle, false },
};

// The result points into the static table, so it stays valid; null means the command is no
// adjacent-track step.
const TrackStep* trackStep(std::string_view action)
{
    const auto found = std::find_if(std::begin(trackSteps), std::end(trackSteps),
        [&](const TrackStep& step) { return step.action == action; });
    return found == std::end(trackSteps) ? nullptr : found;
}

// An item's data as a track id: only an integer is one (a text of digits
// is not).
MenuRepresentedObject representedTrack(const QVariant& data)
{
    // The stored type is tested, not whether the value converts: QVariant would turn the text "3"
    // into the number 3.
    switch (data.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return static_cast<std::int64_t>(data.toLongLong());
    case QMetaType::ULongLong:
        // An id above the signed range is refused, as the cast would make it negative:
        // 9223372036854775807 passes, 9223372036854775808 does not.
        if (data.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(data.toULongLong());
        return std::monostate {};
    default:
        return std::monostate {};
    }
}

// A template because the three track lists may have different element types; all it needs is an
// id().
template <class T>
bool listsTrack(const std::vector<T>& tracks, std::int64_t id)
{
    return std::any_of(tracks.begin(), tracks.end(), [&](const T& track) { return track.id() == id; });
}

} // namespace

std::vector<std::unique_ptr<QAction>> PlayerWindowController::trackMenuItems(MenuTrackKind kind)
{
    // The kind is fixed when the items are built, while the id is read from the clicked item's
    // data. A click goes straight to chooseTrack(), not through performTrackCommand().
    const TrackMenuTarget target = weakly([kind](PlayerWindowController& self, const QAction& sender) {
        self.chooseTrack(kind, representedTrack(sender.data()));
    });
    const std::string action = choiceAction(kind);
    switch (kind) {
    case MenuTrackKind::video:
        return trackSelection().videoMenuItems(target, action);
    case MenuTrackKind::audio:
        return trackSelection().audioMenuItems(target, action);
    case MenuTrackKind::subtitle:
        break;
    }
    return trackSelection().subtitleMenuItems(target, action);
}

// Both ways of choosing a track meet here: the items' own target and the command table. An item
// without an integer id is ignored.
void PlayerWindowController::chooseTrack(MenuTrackKind kind, const MenuRepresentedObject& represented)
{
    const auto* id = std::get_if<std::int64_t>(&represented);
    if (!id)
        return;
    switch (kind) {
    case MenuTrackKind::video:
        trackSelection().chooseVideoTrack(*id);
        return;
    case MenuTrackKind::audio:
        trackSelection().chooseAudioTrack(*id);
        return;
    case MenuTrackKind::subtitle:
        trackSelection().chooseSubtitleTrack(*id);
        return;
    }
}

// True means the command is a track command, not that something changed: a choice without a usable
// id still returns true. False leaves the command to the caller.
bool PlayerWindowController::performTrackCommand(const MenuItemState& item)
{
    if (const auto kind = choiceKind(item.action)) {
        chooseTrack(*kind, item.representedObject);
        return true;
    }
    if (const TrackStep* step = trackStep(item.action)) {
        switch (step->kind) {
        case MenuTrackKind::video:
            selectAdjacentVideoTrack(step->forward);
            break;
        case MenuTrackKind::audio:
            selectAdjacentAudioTrack(step->forward);
            break;
        case MenuTrackKind::subtitle:
            selectAdjacentSubtitleTrack(step->forward);
            break;
        }
        return true;
    }
    if (item.action == "toggleSubtitles:")
        toggleSubtitles();
    else if (item.action == "attachSubtitles:")
        trackSelection().presentSubtitleAttachmentPanel();
    else if (item.action == "detachSubtitles:")
        trackSelection().detachAttachedSubtitles();
    else
        return false;
    return true;
}

// Has three answers: enabled, disabled, or nothing when the command is no track command. It may
// also rewrite the item's title and check mark. The commands known here must match those of
// performTrackCommand().
std::optional<bool> PlayerWindowController::validateTrackCommand(MenuItemState& item)
{
    // One copy serves all the tests below, so the list and the selection compared belong to the
    // same moment.
    const PlaybackState state = playback_->state();
    if (const auto kind = choiceKind(item.action)) {
        const auto* id = std::get_if<std::int64_t>(&item.representedObject);
        // Pairs two answers for the item's kind: whether its id is still in the list, and which id
        // is selected. Without an id it counts as not listed.
        const auto [listed, selected] = [&]() -> std::pair<bool, std::optional<std::int64_t>> {
            if (!id)
                return { false, std::nullopt };
            switch (*kind) {
            case MenuTrackKind::video:
                return { listsTrack(state.videoTracks, *id), state.selectedVideoTrackID };
            case MenuTrackKind::audio:
                return { listsTrack(state.audioTracks, *id), state.selectedAudioTrackID };
            case MenuTrackKind::subtitle:
                break;
            }
            return { listsTrack(state.subtitleTracks, *id), state.selectedSubtitleTrackID };
        }();
        // An item the state no longer lists keeps its check mark as it was.
        if (!listed || !state.hasMedia())
            return false;
        // With track 2 selected, item 2 is checked and item 3 is not; with nothing selected, the
        // comparison is false for every id.
        item.checked = selected == *id;
        return true;
    }
    if (const TrackStep* step = trackStep(item.action)) {
        switch (step->kind) {
        case MenuTrackKind::video:
            // Enabled only when the selection finds a track to step to in that direction.
            return trackSelection().adjacentVideoTrack(state, step->forward).has_value();
        case MenuTrackKind::audio:
            return trackSelection().adjacentAudioTrack(state, step->forward).has_value();
        case MenuTrackKind::subtitle:
            break;
        }
        return trackSelection().adjacentSubtitleTrack(state, step->forward).has_value();
    }
    // Attaching and detaching change the media being replaced otherwise.
    const auto changeable = [&] { return state.hasMedia() && !mediaReplacement().isTransitioning(); };
    if (item.action == "toggleSubtitles:") {
        const bool toggles = state.hasMedia() && !state.subtitleTracks.empty();
        // "Hide Subtitles" needs both a track and visible subtitles; without tracks the item reads
        // "Show Subtitles" and is disabled, even if visibility is switched on.
        item.title = toggles && state.areSubtitlesVisible ? "Hide Subtitles" : "Show Subtitles";
        return toggles;
    }
    if (item.action == "attachSubtitles:") {
        // The title is set before the answer, so a disabled item also reads correctly.
        item.title = trackSelection().attachedSubtitleURLs().empty() ? "Attach Subtitles…" : "Attach More Subtitles…";
        return changeable();
    }
    if (item.action == "detachSubtitles:") {
        const bool loaded = trackSelection().hasLoadedAttachedSubtitles(state);
        // The longer title appears only when attached subtitles are loaded beside others, to tell
        // which ones go. If all are attached, or none is loaded, the short one is enough.
        item.title = !trackSelection().hasOnlyAttachedSubtitles(state) && loaded ? "Detach Attached Subtitles"
                                                                                 : "Detach Subtitles";
        return changeable() && loaded;
    }
    return std::nullopt;
}

void PlayerWindowController::toggleSubtitles() { trackSelection().toggleSubtitles(); }

void PlayerWindowController::selectAdjacentAudioTrack(bool forward) { trackSelection().selectAdjacentAudioTrack(forward); }

void PlayerWindowController::selectAdjacentVideoTrack(bool forward) { trackSelection().selectAdjacentVideoTrack(forward); }

void PlayerWindowController::selectAdjacentSubtitleTrack(bool forward)
{
    trackSelection().selectAdjacentSubtitleTrack(forward);
}

} // namespace orvan
