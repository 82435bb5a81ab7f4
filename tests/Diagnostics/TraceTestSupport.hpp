#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "ManualClock.hpp"
#include "Platform/Log.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// Readable failure messages for payload values.
inline void PrintTo(const PlaybackTraceValue& value, std::ostream* out)
{
    *out << PlaybackTraceRecord { .name = "value", .payload = { { "v", value } } }.encodedLine().value_or("unencodable");
}

} // namespace orvan

namespace orvan::test {

// Remembers what it was asked to show, and what the file held at that moment.
class RecordingReveal final : public FileReveal {
public:
    void reveal(const std::filesystem::path& file) override
    {
        revealed.push_back(file);
        std::ifstream stream(file);
        contentsWhenRevealed.emplace_back(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> contentsWhenRevealed;
};

class FixedRefreshRate final : public DisplayRefreshRateSource {
public:
    std::optional<double> currentRefreshRate() const override { return rate; }
    std::optional<double> rate = 60.0;
};

inline std::vector<std::string> fileLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream stream(path);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<PlaybackTraceRecord> fileRecords(const std::filesystem::path& path)
{
    std::vector<PlaybackTraceRecord> records;
    for (const auto& line : fileLines(path)) {
        auto record = PlaybackTraceRecord::decode(line);
        EXPECT_TRUE(record) << "not a record: " << line;
        if (record)
            records.push_back(std::move(*record));
    }
    return records;
}

// A payload as a trace file gives it back: whole doubles read back as
// integers, so expectations are compared in that form.
inline PlaybackTracePayload asWritten(PlaybackTracePayload payload)
{
    const auto line = PlaybackTraceRecord { .name = "payload", .payload = std::move(payload) }.encodedLine();
    EXPECT_TRUE(line) << "unencodable payload";
    const auto record = line ? PlaybackTraceRecord::decode(*line) : std::nullopt;
    return record ? record->payload : PlaybackTracePayload {};
}

// Takes what the program logs, for the life of the object.
class CapturedLog {
public:
    CapturedLog()
    {
        Log::setSinkForTesting([this](std::string_view line) {
            std::lock_guard guard(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~CapturedLog() { Log::setSinkForTesting({}); }
    std::vector<std::string> lines()
    {
        std::lock_guard guard(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline std::vector<std::string> names(const std::vector<PlaybackTraceRecord>& records)
{
    std::vector<std::string> result;
    for (const auto& record : records)
        result.push_back(record.name);
    return result;
}

// In the payload's order, which is the ascending order of the keys.
inline std::vector<std::string> keys(const PlaybackTracePayload& payload)
{
    std::vector<std::string> result;
    for (const auto& [key, value] : payload)
        result.push_back(key);
    return result;
}

inline std::vector<std::uint64_t> sequences(const std::vector<PlaybackTraceRecord>& records)
{
    std::vector<std::uint64_t> numbers;
    for (const auto& record : records)
        numbers.push_back(record.sequence);
    return numbers;
}

// A recorder of its own per test, writing into a temporary folder, with a
// manual uptime clock and a fixed local time.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        trace = std::make_unique<PlaybackTrace>(environment());
    }

    void TearDown() override
    {
        trace.reset();
        // Reveals are posted to the main thread; run them before the fakes go.
        QCoreApplication::processEvents();
    }

    PlaybackTraceEnvironment environment()
    {
        PlaybackTraceEnvironment environment;
        environment.uptime = &clock;
        environment.localNow = [this] { return localNow; };
        environment.defaultFolder = [this] { return logs(); };
        environment.reveal = reveal;
        environment.display = display;
        return environment;
    }

    std::filesystem::path folder() const { return folder_.path().toStdString(); }
    std::filesystem::path logs() const { return folder() / "Logs"; }

    QTemporaryDir folder_;
    ManualClock clock { 500.0 };
    QDateTime localNow { QDate(2024, 3, 5), QTime(7, 8, 9) };
    std::shared_ptr<RecordingReveal> reveal = std::make_shared<RecordingReveal>();
    std::shared_ptr<FixedRefreshRate> display = std::make_shared<FixedRefreshRate>();
    std::unique_ptr<PlaybackTrace> trace;
};

} // namespace orvan::test
