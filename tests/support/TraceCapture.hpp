#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace orvan::test {

// Opens a trace session for the life of the object and hands back what was
// recorded once it is stopped.
class TraceCapture final {
public:
    TraceCapture()
    {
        PlaybackTrace::shared().setRecordObserver([this](const PlaybackTraceRecord& record) {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
        });
        PlaybackTrace::shared().start(file());
    }
    ~TraceCapture() { stop(); }

    // Closes the session (waiting for every write) and returns the records
    // of the component under test, optionally only those with one of the names.
    std::vector<PlaybackTraceRecord> stop(std::vector<std::string> names = {})
    {
        PlaybackTrace::shared().stop(false);
        PlaybackTrace::shared().setRecordObserver({});
        return recorded(names);
    }

    // The component's records so far, while the session goes on.
    std::vector<PlaybackTraceRecord> recorded(const std::vector<std::string>& names = {})
    {
        std::lock_guard lock(mutex_);
        std::vector<PlaybackTraceRecord> selected;
        for (const auto& record : records_) {
            // The session's own records and its closing summary are not the component's.
            if (record.category == PlaybackTraceCategory::session || record.category == PlaybackTraceCategory::summary)
                continue;
            if (names.empty() || std::find(names.begin(), names.end(), record.name) != names.end())
                selected.push_back(record);
        }
        return selected;
    }

    // The trace file, complete once stop() has returned.
    std::filesystem::path file() const { return std::filesystem::path(folder_.path().toStdString()) / "trace.jsonl"; }

private:
    QTemporaryDir folder_;
    std::mutex mutex_;
    std::vector<PlaybackTraceRecord> records_;
};

inline std::vector<std::string> names(const std::vector<PlaybackTraceRecord>& records)
{
    std::vector<std::string> result;
    for (const auto& record : records)
        result.push_back(record.name);
    return result;
}

} // namespace orvan::test
