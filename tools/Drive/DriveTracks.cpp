/*
 * Turns playback state and live Qt menus into plain values that can be printed or compared.
 * Nothing is kept between calls: two functions read the tracks out of PlaybackState, and two walk
 * the actions of a menu or menu bar.
 */
#include "DriveTracks.hpp"

#include "Playback/Model/Tracks/TrackMenuChoice.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>

namespace orvan::tools {

namespace {

nlohmann::ordered_json idOrNull(const std::optional<std::int64_t>& id)
{
    // Both arms are spelled out as JSON values because an integer and nullptr have no common type.
    return id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json trackReport(const PlaybackState& state, const std::optional<std::string>& status)
{
    nlohmann::ordered_json report;
    report["audio"] = idOrNull(state.selectedAudioTrackID);
    report["subtitle"] = idOrNull(state.selectedSubtitleTrackID);
    report["subtitlesVisible"] = state.areSubtitlesVisible;
    // An explicit array, so that a file without subtitle tracks reports [] and not null.
    auto names = nlohmann::ordered_json::array();
    for (const auto& track : inMenuOrder(state.subtitleTracks))
        names.push_back(track.displayName());
    report["subtitles"] = std::move(names);
    report["status"] = status ? nlohmann::ordered_json(*status) : nlohmann::ordered_json(nullptr);
    return report;
}

bool listsAddedFile(const PlaybackState& state, const std::optional<std::filesystem::path>& file)
{
    return std::any_of(state.subtitleTracks.begin(), state.subtitleTracks.end(), [&](const SubtitleTrack& track) {
        const auto& added = track.externalFilename();
        // Paths are compared by spelling, without the disk: "/a/./x.srt" matches "/a/x.srt", but a
        // relative path does not match an absolute one.
        return added && (!file || std::filesystem::path(*added).lexically_normal() == file->lexically_normal());
    });
}

std::vector<std::string> menuItemLines(const QMenu& menu)
{
    std::vector<std::string> lines;
    for (const QAction* each : menu.actions()) {
        if (each->isSeparator() || !each->isVisible())
            continue;
        const std::string title = each->text().toStdString();
        // Tested before the check mark, so an item both disabled and checked reads "[Title]".
        if (!each->isEnabled())
            lines.push_back("[" + title + "]");
        else
            lines.push_back((each->isChecked() ? "✓ " : "") + title);
    }
    return lines;
}

QAction* menuTitled(QMenuBar* bar, const std::string& title)
{
    if (!bar)
        return nullptr;
    for (QAction* each : bar->actions()) {
        // The text must match exactly, including any & that marks a mnemonic.
        if (each->text().toStdString() == title && each->menu())
            return each;
    }
    return nullptr;
}

} // namespace orvan::tools
