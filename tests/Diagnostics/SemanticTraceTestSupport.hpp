#pragma once

#include "TraceTestSupport.hpp"

#include <gmock/gmock.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvan::test {

// A recorded session for the derived-record layer: records are appended at
// chosen session times, and the file is read back once the session closes.
class SemanticTraceTest : public TraceTest {
protected:
    void SetUp() override
    {
        TraceTest::SetUp();
        trace->start(path());
        ASSERT_TRUE(trace->isEnabled());
    }

    std::filesystem::path path() const { return folder() / "trace.jsonl"; }

    // Seconds since the session opened; the fixture's clock starts at 500.
    void at(double seconds) { clock.set(500.0 + seconds); }

    void record(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event = {})
    {
        trace->record(category, name, std::move(event));
    }

    std::vector<PlaybackTraceRecord> finish()
    {
        trace->stop(false);
        return fileRecords(path());
    }
};

inline std::vector<PlaybackTraceRecord> named(const std::vector<PlaybackTraceRecord>& records, std::string_view name)
{
    std::vector<PlaybackTraceRecord> result;
    for (const auto& record : records) {
        if (record.name == name)
            result.push_back(record);
    }
    return result;
}

// The records between "session.started" and "session.summary".
inline std::vector<std::string> namesBeforeSummary(const std::vector<PlaybackTraceRecord>& records)
{
    std::vector<std::string> result;
    for (const auto& record : records) {
        if (record.name == "session.summary")
            break;
        if (record.name != "session.started")
            result.push_back(record.name);
    }
    return result;
}

inline PlaybackTraceValue payloadValue(const PlaybackTraceRecord& record, const std::string& key)
{
    const auto found = record.payload.find(key);
    return found != record.payload.end() ? found->second : PlaybackTraceValue("(missing)");
}

inline PlaybackTraceRecord summaryOf(const std::vector<PlaybackTraceRecord>& records)
{
    const auto summaries = named(records, "session.summary");
    EXPECT_EQ(summaries.size(), 1u);
    return summaries.empty() ? PlaybackTraceRecord {} : summaries.front();
}

} // namespace orvan::test
