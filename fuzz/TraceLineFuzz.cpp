// Any bytes as one trace line. A line that decodes must encode, and the
// encoded line must decode to a record that encodes to the same line: what the
// recorder writes, the checker reads back unchanged.
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto record = orvan::PlaybackTraceRecord::decode(line);
    if (!record)
        return 0;
    const auto encoded = record->encodedLine();
    if (!encoded)
        __builtin_trap();
    const auto again = orvan::PlaybackTraceRecord::decode(*encoded);
    if (!again)
        __builtin_trap();
    if (again->encodedLine() != encoded)
        __builtin_trap();
    return 0;
}
