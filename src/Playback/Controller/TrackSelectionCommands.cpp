/*
 * Turns the track commands into calls on the current playback and builds the track sections of the
 * menus. Each command takes the playback with its track list refreshed, checks that the wanted
 * track is listed, makes the change and then shows a status message; without a playback or a
 * matching track it ends with no change and no message. Messages that depend on the list after a
 * change read the state again. The menu sections read the state as it is and hand a triggered
 * action to the target they were given.
 */
#include "Playback/Controller/TrackSelectionCoordinator.hpp"

#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Tracks/TrackMenuChoice.hpp"
#include "Window/Controller/PlayerWindowControlling.hpp"

#include <QAction>

#include <algorithm>

// The commands of the menus and keys, and the menus' track sections: all
// in the one menu order, which also numbers the tracks in the messages.
namespace orvan {

namespace {

constexpr const char* audioSymbol = "waveform";
constexpr const char* subtitleSymbol = "captions.bubble";

// Returns a copy, so the result does not depend on the vector passed in. An empty id matches
// nothing: the lambda tests it before reading it.
template <TrackMenuChoice T>
std::optional<T> listed(const std::vector<T>& tracks, std::optional<std::int64_t> id)
{
    const auto found
        = std::find_if(tracks.begin(), tracks.end(), [&](const T& track) { return id && track.id() == *id; });
    return found == tracks.end() ? std::nullopt : std::optional<T>(*found);
}

// The neighbour of the selected track in menu order, without wrapping
// around; from no selection, the first forward and the last backward.
template <TrackMenuChoice T>
std::optional<T> adjacent(const std::vector<T>& tracks, std::optional<std::int64_t> selectedID, bool forward)
{
    // With a single track there is nowhere to step, so even an unselected one is not chosen here.
    if (tracks.size() < 2)
        return std::nullopt;
    const auto ordered = inMenuOrder(tracks);
    const auto at = std::find_if(ordered.begin(), ordered.end(),
        [&](const T& track) { return selectedID && track.id() == *selectedID; });
    // A selected id that the list does not hold counts as no selection. In the menu order 4, 7, 9
    // this gives 4 forward and 9 backward.
    if (at == ordered.end())
        return forward ? ordered.front() : ordered.back();
    // The end is tested before the neighbour is read. In the order 4, 7, 9 a step forward from 7
    // gives 9, and from 9 gives nothing.
    if (forward)
        return at + 1 == ordered.end() ? std::nullopt : std::optional<T>(*(at + 1));
    return at == ordered.begin() ? std::nullopt : std::optional<T>(*(at - 1));
}

// "3. " and the name for the third track in menu order; the name alone
// for a track the list no longer has.
template <TrackMenuChoice T>
std::string numbered(const std::vector<T>& tracks, std::int64_t id, const std::string& name)
{
    const auto ordered = inMenuOrder(tracks);
    const auto at
        = std::find_if(ordered.begin(), ordered.end(), [&](const T& track) { return track.id() == id; });
    if (at == ordered.end())
        return name;
    // The number is the position in the menu, not the track id: in the order 4, 7, 9 the track
    // with id 9 is at offset 2 and becomes "3. ".
    return std::to_string(at - ordered.begin() + 1) + ". " + name;
}

// A heading followed by one action for each track, or nothing at all when there are fewer than two
// tracks to choose between. The caller owns the actions and must keep them alive while a menu
// shows them.
template <TrackMenuChoice T>
std::vector<std::unique_ptr<QAction>> menuItems(const std::string& title, const std::vector<T>& tracks,
    const TrackMenuTarget& target, const std::string& action)
{
    std::vector<std::unique_ptr<QAction>> items;
    if (tracks.size() < 2)
        return items;
    auto heading = std::make_unique<QAction>(QString::fromStdString(title));
    // Disabled, so the title reads as a label and cannot be triggered.
    heading->setEnabled(false);
    items.push_back(std::move(heading));
    for (const T& track : inMenuOrder(tracks)) {
        auto item = std::make_unique<QAction>(QString::fromStdString(track.displayName()));
        item->setProperty(menuItemActionProperty, QString::fromStdString(action));
        // The id travels with the action, so its receiver can tell the track without relying on
        // position or text.
        item->setData(QVariant::fromValue<qint64>(track.id()));
        QAction* sender = item.get();
        // The action is both sender and context, so the connection ends with it and the captured
        // pointer cannot outlive it. The target is captured by copy, because the reference passed
        // in may be gone by the time the action is triggered.
        QObject::connect(sender, &QAction::triggered, sender, [target, sender] {
            if (target)
                target(*sender);
        });
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// The commands decide on the newest track list.
std::shared_ptr<PlaybackControlling> TrackSelectionCoordinator::refreshedPlayback() const
{
    // May be null; the commands test the result before they use it.
    auto current = playback();
    if (current)
        current->refreshTrackList();
    return current;
}

// MARK: - Names

std::string TrackSelectionCoordinator::subtitleStatusName(const SubtitleTrack& track, const PlaybackState& state) const
{
    // With one subtitle track displayName is given "On", otherwise a text such as "Subtitle 3" for
    // id 3. That number is the id, while numbered puts the menu position in front.
    return track.displayName(state.subtitleTracks.size() == 1 ? "On" : "Subtitle " + std::to_string(track.id()));
}

std::string TrackSelectionCoordinator::selectedSubtitleName(const PlaybackState& state) const
{
    // "Off" also covers a selected id that is no longer in the list.
    const auto selected = listed(state.subtitleTracks, state.selectedSubtitleTrackID);
    return selected ? subtitleStatusName(*selected, state) : "Off";
}

// MARK: - Showing subtitles and choosing tracks

void TrackSelectionCoordinator::toggleSubtitles()
{
    const auto current = refreshedPlayback();
    if (!current)
        return;
    const PlaybackState state = current->state();
    if (!state.hasMedia() || state.subtitleTracks.empty())
        return;
    // Read before the change, since it decides both the new visibility and the message.
    const bool visible = state.areSubtitlesVisible;
    current->setSubtitlesVisible(!visible);
    showStatus(visible ? "Off" : selectedSubtitleName(current->state()), subtitleSymbol);
}

void TrackSelectionCoordinator::chooseAudioTrack(std::int64_t id)
{
    const auto current = refreshedPlayback();
    if (!current)
        return;
    // The id may come from a menu built earlier, so it is looked up in the refreshed list; a track
    // that has gone is ignored.
    const auto track = listed(current->state().audioTracks, id);
    if (!track)
        return;
    current->selectAudioTrack(id);
    showStatus(track->displayName(), audioSymbol);
}

void TrackSelectionCoordinator::chooseVideoTrack(std::int64_t id)
{
    const auto current = refreshedPlayback();
    if (!current)
        return;
    const auto track = listed(current->state().videoTracks, id);
    if (!track)
        return;
    // Video is switched through the connections, not directly on the playback as audio and
    // subtitles are.
    if (connections_.selectVideoPreservingPresentation)
        connections_.selectVideoPreservingPresentation(id);
    showStatus(track->displayName(), std::nullopt);
}

void TrackSelectionCoordinator::chooseSubtitleTrack(std::int64_t id)
{
    const auto current = refreshedPlayback();
    if (!current)
        return;
    const auto track = listed(current->state().subtitleTracks, id);
    if (!track)
        return;
    current->selectSubtitleTrack(id);
    // A track chosen while subtitles are hidden must also bring them back, or the choice would not
    // be seen.
    current->setSubtitlesVisible(true);
    showStatus(subtitleStatusName(*track, current->state()), subtitleSymbol);
}

// MARK: - Stepping

std::optional<AudioTrack> TrackSelectionCoordinator::adjacentAudioTrack(const PlaybackState& state, bool forward) const
{
    return adjacent(state.audioTracks, state.selectedAudioTrackID, forward);
}

std::optional<VideoTrack> TrackSelectionCoordinator::adjacentVideoTrack(const PlaybackState& state, bool forward) const
{
    return adjacent(state.videoTracks, state.selectedVideoTrackID, forward);
}

std::optional<SubtitleTrack> TrackSelectionCoordinator::adjacentSubtitleTrack(const PlaybackState& state,
    bool forward) const
{
    return adjacent(state.subtitleTracks, state.selectedSubtitleTrackID, forward);
}

void TrackSelectionCoordinator::selectAdjacentAudioTrack(bool forward)
{
    const auto current = refreshedPlayback();
    if (!current)
        return;
    const auto next = adjacentAudioTrack(current->state(), forward);
    if (!next)
        return;
    current->selectAudioTrack(next->id());
    // Numbered from the list as it stands after the selection.
    showStatus(numbered(current->state().audioTracks, next->id(), next->displayName()), audioSymbol);
}

void TrackSelectionCoordinator::selectAdjacentVideoTrack(bool forward)
{
    const auto current = refreshedPlayback();
    if (!current)
        return;
    const auto next = adjacentVideoTrack(current->state(), forward);
    // At either end of the menu order there is no neighbour, so the step changes nothing and shows
    // nothing.
    if (!next)
        return;
    if (connections_.selectVideoPreservingPresentation)
        connections_.selectVideoPreservingPresentation(next->id());
    showStatus(next->displayName(), std::nullopt);
}

// A step while subtitles are hidden first shows the track they hid; it
// never hides them.
void TrackSelectionCoordinator::selectAdjacentSubtitleTrack(bool forward)
{
    const auto current = refreshedPlayback();
    if (!current)
        return;
    const PlaybackState state = current->state();
    // Starts from the selected track, which is kept if subtitles are hidden. With 7 selected and
    // hidden in the order 4, 7, 9, the first step forward shows 7 and the second selects 9.
    auto next = listed(state.subtitleTracks, state.selectedSubtitleTrackID);
    if (state.areSubtitlesVisible || !next) {
        next = adjacentSubtitleTrack(state, forward);
        // Leaves before visibility is touched: a step past the last track has no effect, nor has a
        // step with subtitles hidden, none selected and only one listed.
        if (!next)
            return;
        current->selectSubtitleTrack(next->id());
    }
    current->setSubtitlesVisible(true);
    // Read again, because both the position and the name depend on the list after the change.
    const PlaybackState after = current->state();
    showStatus(numbered(after.subtitleTracks, next->id(), subtitleStatusName(*next, after)), subtitleSymbol);
}

// MARK: - Menus

std::vector<std::unique_ptr<QAction>> TrackSelectionCoordinator::audioMenuItems(const TrackMenuTarget& target,
    const std::string& action) const
{
    // Uses the state without refreshing the track list, as the other two sections do; the refresh
    // happens when a command runs.
    const auto current = playback();
    return current ? menuItems("Audio Track", current->state().audioTracks, target, action)
                   : std::vector<std::unique_ptr<QAction>> {};
}

std::vector<std::unique_ptr<QAction>> TrackSelectionCoordinator::videoMenuItems(const TrackMenuTarget& target,
    const std::string& action) const
{
    const auto current = playback();
    return current ? menuItems("Video Track", current->state().videoTracks, target, action)
                   : std::vector<std::unique_ptr<QAction>> {};
}

std::vector<std::unique_ptr<QAction>> TrackSelectionCoordinator::subtitleMenuItems(const TrackMenuTarget& target,
    const std::string& action) const
{
    const auto current = playback();
    return current ? menuItems("Subtitle Track", current->state().subtitleTracks, target, action)
                   : std::vector<std::unique_ptr<QAction>> {};
}

} // namespace orvan
