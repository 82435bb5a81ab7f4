/*
 * Keeps the undo journal as one vector of entries split by an index: entries below it are done,
 * entries from it on are undone and can be redone. Recording cuts off the undone part, appends or
 * extends an entry and puts the index at the end. A step runs in stages: a destination is computed
 * without changing anything, the owner carries it out, captureDeparture may adjust a seek entry
 * beforehand, and only complete moves the index.
 */
#include "Media/History/MediaChangeHistory.hpp"

#include <cmath>

namespace orvan {
namespace {

// Two positions this close are one: the seek did not move.
constexpr double positionTolerance = 0.000001;

// False for a difference that is not a number.
bool isMove(double from, double to) { return std::abs(to - from) > positionTolerance; }

} // namespace

std::optional<MediaSnapshot> MediaHistoryDestination::snapshot() const
{
    if (const auto* media = std::get_if<MediaHistoryTarget::Media>(&target.value))
        return media->snapshot;
    return std::nullopt;
}

std::optional<std::string> MediaChangeHistory::undoActionName() const
{
    if (index_ == 0)
        return std::nullopt;
    return entries_[index_ - 1].actionName;
}

std::optional<std::string> MediaChangeHistory::redoActionName() const
{
    if (index_ >= entries_.size())
        return std::nullopt;
    return entries_[index_].actionName;
}

// Once a new change is recorded, the undone entries no longer follow from what is open, so they
// go. With 5 entries and index 3, entries 3 and 4 are erased.
void MediaChangeHistory::dropRedoTail()
{
    if (index_ < entries_.size())
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index_), entries_.end());
}

void MediaChangeHistory::record(const std::string& actionName, const MediaSnapshot& before, const MediaSnapshot& after)
{
    dropRedoTail();
    entries_.push_back({ actionName, MediaChange { before, after } });
    index_ = entries_.size();
}

void MediaChangeHistory::recordSeek(const std::filesystem::path& url, double before, double after, double beganAt,
    double completedAt, double settleInterval)
{
    // Checked before the redo tail is dropped, so a seek that goes nowhere leaves the undone
    // entries available.
    if (!isMove(before, after))
        return;
    dropRedoTail();
    // With the tail gone, the last entry is the latest one still done, so a run never extends an
    // undone seek.
    auto* last = entries_.empty() ? nullptr : std::get_if<SeekChange>(&entries_.back().change);
    // A gap that is not a number fails the comparison and starts a new entry.
    if (last && last->url == url && beganAt - last->completedAt <= settleInterval) {
        // Compares with the start of the whole run. With a settle interval of 1, a seek 10 to 20
        // completed at 5.0 and one 20 to 30 begun at 5.4 become 10 to 30; a next one back to 10
        // removes the entry.
        if (!isMove(last->before, after)) {
            entries_.pop_back();
        } else {
            last->after = after;
            last->completedAt = completedAt;
        }
        index_ = entries_.size();
        return;
    }
    entries_.push_back({ "Seek", SeekChange { url, before, after, completedAt } });
    index_ = entries_.size();
}

MediaHistoryDestination MediaChangeHistory::destination(MediaHistoryNavigation navigation) const
{
    const bool isUndo = navigation.kind == MediaHistoryNavigation::Kind::undo;
    // Unchecked access: both callers test the index against the entries before they build the
    // navigation.
    const Entry& crossed = entries_[static_cast<std::size_t>(navigation.entry)];
    MediaHistoryTarget target;
    if (const auto* seek = std::get_if<SeekChange>(&crossed.change)) {
        target.value = MediaHistoryTarget::Seek { seek->url, isUndo ? seek->before : seek->after };
    } else {
        const auto& media = std::get<MediaChange>(crossed.change);
        target.value = MediaHistoryTarget::Media { isUndo ? media.before : media.after };
    }
    return { crossed.actionName, std::move(target), navigation };
}

std::optional<MediaHistoryDestination> MediaChangeHistory::undoDestination() const
{
    if (index_ < 1)
        return std::nullopt;
    return destination(MediaHistoryNavigation::undo(static_cast<std::int64_t>(index_ - 1)));
}

std::optional<MediaHistoryDestination> MediaChangeHistory::redoDestination() const
{
    if (index_ >= entries_.size())
        return std::nullopt;
    return destination(MediaHistoryNavigation::redo(static_cast<std::int64_t>(index_)));
}

void MediaChangeHistory::captureDeparture(const std::filesystem::path& url, double position, MediaHistoryNavigation navigation)
{
    // The navigation may be older than the journal, which can have been cleared or cut since, so
    // its entry is checked again here.
    if (navigation.entry < 0 || static_cast<std::uint64_t>(navigation.entry) >= entries_.size())
        return;
    auto* seek = std::get_if<SeekChange>(&entries_[static_cast<std::size_t>(navigation.entry)].change);
    if (!seek || seek->url != url)
        return;
    // Undoing a seek 10 to 50 while playback has reached 58 makes the entry 10 to 58, so redo
    // returns to 58.
    if (navigation.kind == MediaHistoryNavigation::Kind::undo)
        seek->after = position;
    else
        seek->before = position;
}

void MediaChangeHistory::complete(MediaHistoryNavigation navigation)
{
    // The journal's invariant holds whatever the navigation says.
    const std::int64_t target = navigation.kind == MediaHistoryNavigation::Kind::undo ? navigation.entry : navigation.entry + 1;
    // A target equal to the entry count is valid and means everything is done: redoing entry 2 of
    // 3 gives index 3.
    if (target < 0 || static_cast<std::uint64_t>(target) > entries_.size())
        return;
    index_ = static_cast<std::size_t>(target);
}

void MediaChangeHistory::relocateMedia(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // A snapshot with nothing open has no url and so never matches.
    const auto relocate = [&](MediaSnapshot& snapshot) {
        if (snapshot.url == from)
            snapshot.url = to;
    };
    for (auto& entry : entries_) {
        if (auto* seek = std::get_if<SeekChange>(&entry.change)) {
            if (seek->url == from)
                seek->url = to;
        } else {
            auto& media = std::get<MediaChange>(entry.change);
            relocate(media.before);
            relocate(media.after);
        }
    }
}

void MediaChangeHistory::removeAll()
{
    entries_.clear();
    index_ = 0;
}

} // namespace orvan
