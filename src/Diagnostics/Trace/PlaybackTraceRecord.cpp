/*
 * Turns one record into its JSON line and back, reporting failure in either direction as an empty
 * optional.
 */
#include "Diagnostics/Trace/PlaybackTraceRecord.hpp"

#include "Diagnostics/Trace/PlaybackTraceJson.hpp"

namespace orvan {

std::optional<std::string> PlaybackTraceRecord::encodedLine() const
{
    std::string line;
    if (!PlaybackTraceJson::appendLine(line, *this))
        return std::nullopt;
    return line;
}

std::optional<PlaybackTraceRecord> PlaybackTraceRecord::decode(std::string_view jsonText)
{
    // With exceptions switched off, malformed text yields a discarded value, tested next, instead
    // of throwing.
    const auto json = nlohmann::json::parse(jsonText, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return PlaybackTraceJson::decodeRecord(json);
}

} // namespace orvan
