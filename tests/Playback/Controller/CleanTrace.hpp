#pragma once

#include "Diagnostics/Analysis/TraceCheck/PlaybackTraceCheckCommand.hpp"

#include "TraceCapture.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orvan::test {

// Stops a recording that the offline checker must pass, with no broken
// invariant recorded as it happened (the watchdog and the anchors record
// them live); answers the records, for expectations that read them.
inline std::vector<PlaybackTraceRecord> expectCleanTrace(TraceCapture& trace)
{
    auto records = trace.stop();
    for (const auto& record : records) {
        EXPECT_FALSE(record.name.starts_with("invariant.")) << record.name;
    }
    const std::vector<std::string> arguments { trace.file().string() };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(PlaybackTraceCheckCommand::run(arguments, out, err), PlaybackTraceCheckCommand::exitClean)
        << out.str() << err.str();
    return records;
}

} // namespace orvan::test
