#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvan::TrackLabel {

// The rules that turn an engine track's title, language code and flags into
// the text of the track menus and status messages. Used by the track types and
// their menu ordering only.

// The English name of a language code, or empty when there is no language to
// name (absent, blank or "und"). A code without a known name is returned
// trimmed, in its given case.
std::string languageName(const std::optional<std::string>& code);

struct Flags {
    bool isForced = false;
    bool isHearingImpaired = false;
    // The title is a file name: shown as it is, never shortened or expanded.
    bool isFilename = false;
};

// Never empty while the fallback is not empty.
std::string make(std::string_view title, const std::optional<std::string>& language,
    std::string_view fallback, Flags flags);

} // namespace orvan::TrackLabel
