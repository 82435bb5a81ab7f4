/*
 * Maps categories to their trace-file text and back by scanning one table, so the JSON writer and
 * the record decoder cannot disagree on a name.
 */
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceCategory.hpp"

#include <array>
#include <utility>

namespace orvan {
namespace {

// The count is spelled out, so a new enumerator needs a row here and a larger count. Without its
// row it would be written as "session" and read back as that category.
constexpr std::array<std::pair<PlaybackTraceCategory, std::string_view>, 14> names { {
    { PlaybackTraceCategory::session, "session" },
    { PlaybackTraceCategory::input, "input" },
    { PlaybackTraceCategory::intent, "intent" },
    { PlaybackTraceCategory::command, "command" },
    { PlaybackTraceCategory::mpvEvent, "mpvEvent" },
    { PlaybackTraceCategory::stateSample, "stateSample" },
    { PlaybackTraceCategory::playhead, "playhead" },
    { PlaybackTraceCategory::render, "render" },
    { PlaybackTraceCategory::frameNavigation, "frameNavigation" },
    { PlaybackTraceCategory::seek, "seek" },
    { PlaybackTraceCategory::audioPreview, "audioPreview" },
    { PlaybackTraceCategory::invariant, "invariant" },
    { PlaybackTraceCategory::presentation, "presentation" },
    { PlaybackTraceCategory::summary, "summary" },
} };

} // namespace

std::string_view traceCategoryName(PlaybackTraceCategory category)
{
    for (const auto& [candidate, name] : names) {
        if (candidate == category)
            return name;
    }
    return "session";
}

std::optional<PlaybackTraceCategory> traceCategoryFromName(std::string_view name)
{
    for (const auto& [category, candidate] : names) {
        if (candidate == name)
            return category;
    }
    // There is no fallback in this direction: an unknown name makes decodeRecord reject the
    // record.
    return std::nullopt;
}

} // namespace orvan
