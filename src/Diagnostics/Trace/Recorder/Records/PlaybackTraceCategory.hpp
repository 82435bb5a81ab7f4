#pragma once

#include <optional>
#include <string_view>

namespace orvan {

// The closed set of record categories. The enumerator names are also the
// text written to trace files, so renaming one breaks every reader of old
// traces. std::hash works on it as on any enumeration.
enum class PlaybackTraceCategory {
    session,
    input,
    intent,
    command,
    mpvEvent,
    stateSample,
    playhead,
    render,
    frameNavigation,
    seek,
    audioPreview,
    invariant,
    presentation,
    summary,
};

// The category's text in a trace file.
std::string_view traceCategoryName(PlaybackTraceCategory category);

// Exactly the fourteen names above, case-sensitive; anything else is absent.
std::optional<PlaybackTraceCategory> traceCategoryFromName(std::string_view name);

} // namespace orvan
