#pragma once

#include "Media/History/MediaSnapshot.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan {

// The undo and redo journal of media changes: opening and closing media, and
// seeks within it. A plain value without a clock: its owner hands it the times
// and carries out the steps it describes. It lives in memory only and has no
// size limit.
class MediaChangeHistory {
public:
    // The number of entries that are done: those before it can be undone,
    // the last first; those from it on can be redone, the first first.
    std::size_t index() const { return index_; }
    std::size_t entryCount() const { return entries_.size(); }

    std::optional<std::string> undoActionName() const;
    std::optional<std::string> redoActionName() const;

    // Records an open or a close, even when before and after are equal.
    void record(const std::string& actionName, const MediaSnapshot& before, const MediaSnapshot& after);

    // Records a seek of the media from one position to another (seconds of
    // media time) that began and completed at the given clock seconds. A seek
    // that begins within settleInterval of the completion of the last entry,
    // a seek of the same media, extends that entry; a run of seeks that comes
    // back to where it began takes its entry away. A move of a microsecond or
    // less records nothing.
    void recordSeek(const std::filesystem::path& url, double before, double after, double beganAt, double completedAt,
        double settleInterval);

    std::optional<MediaHistoryDestination> undoDestination() const;
    std::optional<MediaHistoryDestination> redoDestination() const;

    // Just before a seek step is carried out: the position the user leaves
    // becomes the far end of the seek entry being crossed, so that the step
    // back returns to where the user actually was.
    void captureDeparture(const std::filesystem::path& url, double position, MediaHistoryNavigation navigation);

    // Moves the index across the entry once its step has been carried out.
    void complete(MediaHistoryNavigation navigation);

    // Rewrites every reference to a file that moved.
    void relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to);

    void removeAll();

    bool operator==(const MediaChangeHistory&) const = default;

private:
    struct MediaChange {
        MediaSnapshot before;
        MediaSnapshot after;
        bool operator==(const MediaChange&) const = default;
    };
    struct SeekChange {
        std::filesystem::path url;
        double before = 0;
        double after = 0;
        // Clock seconds at which the seek interaction finished.
        double completedAt = 0;
        bool operator==(const SeekChange&) const = default;
    };
    struct Entry {
        std::string actionName;
        std::variant<MediaChange, SeekChange> change;
        bool operator==(const Entry&) const = default;
    };

    void dropRedoTail();
    // The step across an entry that exists.
    MediaHistoryDestination destination(MediaHistoryNavigation navigation) const;

    std::vector<Entry> entries_;
    std::size_t index_ = 0;
};

} // namespace orvan
