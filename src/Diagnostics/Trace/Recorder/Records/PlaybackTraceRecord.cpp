#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceJson.hpp"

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
    // The parser takes a NUL byte outside a string for the end of the text, so
    // a record followed by NUL and anything at all would pass; JSON has no
    // place for a raw NUL anywhere.
    if (jsonText.find('\0') != std::string_view::npos)
        return std::nullopt;
    const auto json = nlohmann::json::parse(jsonText, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return PlaybackTraceJson::decodeRecord(json);
}

} // namespace orvan
