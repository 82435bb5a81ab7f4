/*
 * Holds the track choices saved for a file until the playback can take them, and keeps the record
 * of attached subtitle files. restorePendingSelection fills the pending parts, and
 * applyPendingSelection, called with later states, applies each part once and forgets it.
 * Attaching adds to the record and detaching empties it, while the queries at the end compare it
 * with the listed tracks. Paths are standardized before they are compared, so new code that
 * compares files has to do the same.
 */
#include "Playback/Controller/TrackSelectionCoordinator.hpp"

#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>
#include <unistd.h>
#include <utility>

// The saved choice carried over to a new file, and the subtitle files
// attached and detached. A file is known by its standardized path, so a
// file named twice in different spellings is attached once.
namespace orvan {

namespace {

// Works on the text of the path: the file need not exist and symbolic links are not resolved, so a
// link and its target stay two files. "/films/a/../b.srt" becomes "/films/b.srt". If no absolute
// path can be made, the path is normalized as given.
std::filesystem::path standardized(const std::filesystem::path& url)
{
    std::error_code failure;
    const auto absolute = std::filesystem::absolute(url, failure);
    return (failure ? url : absolute).lexically_normal();
}

// The file an engine track was added from; none for an embedded track.
std::optional<std::filesystem::path> fileOf(const SubtitleTrack& track)
{
    const auto& name = track.externalFilename();
    if (!name || name->empty())
        return std::nullopt;
    return standardized(*name);
}

std::set<std::filesystem::path> identities(const std::vector<std::filesystem::path>& urls)
{
    std::set<std::filesystem::path> paths;
    for (const auto& url : urls)
        paths.insert(standardized(url));
    return paths;
}

// The file must be standardized already, since it is compared as it is with the result of fileOf.
// An embedded track has no file and so never matches.
bool isExternalTrack(const PlaybackState& state, const std::filesystem::path& file)
{
    return std::any_of(state.subtitleTracks.begin(), state.subtitleTracks.end(),
        [&](const SubtitleTrack& track) { return fileOf(track) == file; });
}

// What the engine can open: a regular file this process may read.
bool isReadable(const std::filesystem::path& url)
{
    // With the error code a missing file gives false instead of an exception.
    std::error_code failure;
    return std::filesystem::is_regular_file(url, failure) && ::access(url.c_str(), R_OK) == 0;
}

template <class T>
bool lists(const std::vector<T>& tracks, std::int64_t id)
{
    return std::any_of(tracks.begin(), tracks.end(), [&](const T& track) { return track.id() == id; });
}

} // namespace

TrackSelectionCoordinator::TrackSelectionCoordinator(TrackSelectionConnections connections, SubtitleFilePicker picker)
    : connections_(std::move(connections))
    , picker_(std::move(picker))
{
}

// Judged by the name alone, ignoring case: "Film.SRT" gives ".SRT", then "SRT", then "srt", which
// is looked up in the list.
bool TrackSelectionCoordinator::isSubtitleFile(const std::filesystem::path& url)
{
    std::string extension = url.extension().string();
    if (extension.empty())
        return false;
    extension.erase(0, 1);
    // Taken as unsigned char because tolower is undefined for negative values, which bytes outside
    // ASCII can be in a plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char each) { return static_cast<char>(std::tolower(each)); });
    return std::find(subtitleFilenameExtensions.begin(), subtitleFilenameExtensions.end(), extension)
        != subtitleFilenameExtensions.end();
}

std::shared_ptr<PlaybackControlling> TrackSelectionCoordinator::playback() const
{
    return connections_.playback ? connections_.playback() : nullptr;
}

void TrackSelectionCoordinator::showStatus(const std::string& text, const std::optional<std::string>& symbolName) const
{
    if (connections_.showStatus)
        connections_.showStatus(text, symbolName);
}

// MARK: - The saved choice

void TrackSelectionCoordinator::restorePendingSelection(const std::optional<SavedMediaState>& state)
{
    // Replaces whatever was still pending from before. Without a saved state no audio or video
    // track is pending, and the subtitle choice becomes automatic.
    pendingAudioTrackID_ = state ? state->audioTrackID : std::nullopt;
    pendingVideoTrackID_ = state ? state->videoTrackID : std::nullopt;
    if (state && state->subtitleTrackID)
        pendingSubtitleInitialization_ = SavedSubtitle { *state->subtitleTrackID };
    else
        pendingSubtitleInitialization_ = AutomaticSubtitle {};
    pendingAttachedSubtitleURLs_ = state ? state->attachedSubtitleURLs : std::vector<std::filesystem::path> {};
    // Recorded at once as well, so the files count as attached while they still wait to be added.
    attachedSubtitleURLs_ = pendingAttachedSubtitleURLs_;
}

// Each part waits for what it needs of the state: its track listed, the
// kind of media known, any subtitle track listed.
void TrackSelectionCoordinator::applyPendingSelection(PlaybackControlling& playback, const PlaybackState& state)
{
    if (pendingAudioTrackID_ && lists(state.audioTracks, *pendingAudioTrackID_)) {
        // Emptied before the call, so the choice is made once even if selecting leads back here.
        const auto id = *std::exchange(pendingAudioTrackID_, std::nullopt);
        playback.selectAudioTrack(id);
    }
    if (pendingVideoTrackID_ && lists(state.videoTracks, *pendingVideoTrackID_)) {
        const auto id = *std::exchange(pendingVideoTrackID_, std::nullopt);
        playback.selectVideoTrack(id);
    }
    attachedFilesPending(playback, state);
    subtitleSelectionPending(playback, state);
}

void TrackSelectionCoordinator::attachedFilesPending(PlaybackControlling& playback, const PlaybackState& state)
{
    if (pendingAttachedSubtitleURLs_.empty() || state.mediaKind == MediaKind::unknown)
        return;
    // A file already listed as a track is dropped from the record too, so a later detach leaves it
    // alone. With a.srt and b.srt saved and a.srt listed, only b.srt is added and recorded.
    std::vector<std::filesystem::path> remaining;
    for (const auto& url : pendingAttachedSubtitleURLs_) {
        if (!isExternalTrack(state, standardized(url)))
            remaining.push_back(url);
    }
    // Both members are settled before anything is added; the adding loop below walks the local
    // list, which calls into the playback cannot change.
    pendingAttachedSubtitleURLs_.clear();
    attachedSubtitleURLs_ = remaining;
    // A file gone or unreadable since it was saved is left out silently;
    // it stays recorded, so it is back once it can be read again.
    for (const auto& url : remaining) {
        if (isReadable(url))
            playback.addSubtitle(url);
    }
}

void TrackSelectionCoordinator::subtitleSelectionPending(PlaybackControlling& playback, const PlaybackState& state)
{
    if (!pendingSubtitleInitialization_ || state.subtitleTracks.empty())
        return;
    const auto* saved = std::get_if<SavedSubtitle>(&*pendingSubtitleInitialization_);
    // In falling order of preference: the saved track, the one already selected, the first marked
    // as default, the first listed. With tracks 1 and 2, where 2 is the default, saved id 5 and
    // nothing selected, the target is 2.
    std::int64_t target = state.subtitleTracks.front().id();
    if (saved && lists(state.subtitleTracks, saved->id)) {
        target = saved->id;
    } else if (state.selectedSubtitleTrackID) {
        target = *state.selectedSubtitleTrackID;
    } else {
        const auto preferred = std::find_if(state.subtitleTracks.begin(), state.subtitleTracks.end(),
            [](const SubtitleTrack& track) { return track.isDefault(); });
        if (preferred != state.subtitleTracks.end())
            target = preferred->id();
    }
    // Reset only now, because saved points into this value. The choice is then spent, even if the
    // saved track was not listed.
    pendingSubtitleInitialization_.reset();
    if (state.selectedSubtitleTrackID != target)
        playback.selectSubtitleTrack(target);
}

void TrackSelectionCoordinator::clearPendingSelection()
{
    // The record of attached files is left as it is; only the work still waiting is dropped.
    pendingAudioTrackID_.reset();
    pendingVideoTrackID_.reset();
    pendingSubtitleInitialization_.reset();
    pendingAttachedSubtitleURLs_.clear();
}

std::vector<std::filesystem::path> TrackSelectionCoordinator::takePendingDropSubtitleURLs()
{
    // Hands the files over and leaves the member empty, so a second call gets none.
    return std::exchange(pendingDropSubtitleURLs_, {});
}

// MARK: - Attached files

void TrackSelectionCoordinator::attach(const std::vector<std::filesystem::path>& urls, PlaybackControlling& playback)
{
    if (!playback.state().hasMedia())
        return;
    // Refreshed first, so that files which are already tracks are recognised below and not added
    // twice.
    playback.refreshTrackList();
    for (const auto& url : urls) {
        if (!isSubtitleFile(url))
            continue;
        const auto file = standardized(url);
        // Read anew for each file, since adding the one before may have changed the list.
        const PlaybackState state = playback.state();
        const auto listed = std::find_if(state.subtitleTracks.begin(), state.subtitleTracks.end(),
            [&](const SubtitleTrack& track) { return fileOf(track) == file; });
        if (listed != state.subtitleTracks.end()) {
            // A file that is already a track is selected and not entered in the record.
            playback.selectSubtitleTrack(listed->id());
            continue;
        }
        // Added already, and not listed yet.
        if (identities(attachedSubtitleURLs_).contains(file))
            continue;
        playback.addSubtitle(file);
        // Recorded at once, so a second spelling later in the same list is recognised even if the
        // new track is not listed yet.
        attachedSubtitleURLs_.push_back(file);
    }
    playback.setSubtitlesVisible(true);
}

void TrackSelectionCoordinator::presentSubtitleAttachmentPanel()
{
    if (!picker_)
        return;
    const auto chosen = picker_({ subtitleFilenameExtensions.begin(), subtitleFilenameExtensions.end() });
    // Without a result from the picker nothing is attached or saved.
    if (!chosen)
        return;
    // The panel was modal: the playback is read once it has closed.
    if (const auto current = playback()) {
        attach(*chosen, *current);
        // After attaching, so that what is saved can include the new files.
        if (connections_.save)
            connections_.save();
    }
}

void TrackSelectionCoordinator::detachAttachedSubtitles()
{
    if (const auto current = playback()) {
        const auto attached = identities(attachedSubtitleURLs_);
        // The ids are collected first and removed afterwards, so the track list is not changed
        // while it is being walked.
        std::vector<std::int64_t> detached;
        for (const auto& track : current->state().subtitleTracks) {
            if (const auto file = fileOf(track); file && attached.contains(*file))
                detached.push_back(track.id());
        }
        if (!detached.empty()) {
            // Counted before the removal, to compare with the number detached: 3 of 3 hides
            // subtitles, 2 of 3 leaves their visibility alone.
            const auto count = current->state().subtitleTracks.size();
            for (const auto id : detached)
                current->removeSubtitle(id);
            // Nothing is left to show.
            if (detached.size() == count)
                current->setSubtitlesVisible(false);
        }
    }
    // Emptied even without a playback or a listed track, so the files are not attached again from
    // the record.
    attachedSubtitleURLs_.clear();
    if (connections_.save)
        connections_.save();
}

bool TrackSelectionCoordinator::hasLoadedAttachedSubtitles(const PlaybackState& state) const
{
    // Asks about listed tracks, so a recorded file that is not yet a track does not count.
    const auto attached = identities(attachedSubtitleURLs_);
    return std::any_of(state.subtitleTracks.begin(), state.subtitleTracks.end(), [&](const SubtitleTrack& track) {
        const auto file = fileOf(track);
        return file && attached.contains(*file);
    });
}

bool TrackSelectionCoordinator::hasOnlyAttachedSubtitles(const PlaybackState& state) const
{
    const auto attached = identities(attachedSubtitleURLs_);
    // The test for an empty list is needed because all_of is true for an empty range. A single
    // embedded track makes the answer false.
    return !state.subtitleTracks.empty()
        && std::all_of(state.subtitleTracks.begin(), state.subtitleTracks.end(), [&](const SubtitleTrack& track) {
               const auto file = fileOf(track);
               return file && attached.contains(*file);
           });
}

} // namespace orvan
