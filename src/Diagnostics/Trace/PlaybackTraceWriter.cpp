#include "Diagnostics/Trace/PlaybackTraceWriter.hpp"

#include "Diagnostics/Trace/PlaybackTraceFile.hpp"
#include "Diagnostics/Trace/PlaybackTraceJson.hpp"
#include "Platform/SerialQueue.hpp"

#include <chrono>
#include <future>
#include <pthread.h>
#include <utility>

namespace orvan {
namespace {

// Lines are written in pieces of about this size: large enough that a burst
// costs few system calls, small enough that the buffer stays in the cache.
constexpr std::size_t writeSize = 64 * 1024;

// Queue storage kept between batches, so that a steady stream of records
// does not regrow it each time; beyond a burst's size, or once the writer
// falls idle, the larger storage is returned.
constexpr std::size_t keptEntries = 4096;
constexpr std::size_t idleEntries = 256;

// How long a writer woken from sleep lets records gather before it takes
// them. A recording thread pays for waking the writer (a system call, often
// a few microseconds), so that happens once per batch, not once per record.
// Other work (closing a session, a user mark) is taken at once.
constexpr auto gatherTime = std::chrono::milliseconds(1);

} // namespace

PlaybackTraceWriter::PlaybackTraceWriter(const std::string& label, std::size_t capacity)
    : capacity_(capacity)
{
    buffer_.reserve(writeSize);
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), SerialQueue::threadName(label).c_str());
}

PlaybackTraceWriter::~PlaybackTraceWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool PlaybackTraceWriter::write(PlaybackTraceRecord&& record,
    std::shared_ptr<const PlaybackTraceSessionOutput> output, std::shared_ptr<const PlaybackTraceRecordObserver> observer,
    bool beyondCapacity)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (waiting_ >= capacity_ && !beyondCapacity)
            return false;
        waiting_ += 1;
        pending_.emplace_back(std::in_place_type<Line>, std::move(record), std::move(output), std::move(observer));
        // Half full is too many to leave gathering.
        wake = std::exchange(idle_, false) || waiting_ == capacity_ / 2;
    }
    if (wake)
        wake_.notify_one();
    return true;
}

void PlaybackTraceWriter::async(std::function<void()> task)
{
    if (task)
        enqueue(std::move(task));
}

void PlaybackTraceWriter::sync(const std::function<void()>& task)
{
    if (std::this_thread::get_id() == thread_.get_id()) {
        task();
        return;
    }
    std::promise<void> done;
    enqueue([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void PlaybackTraceWriter::enqueue(Entry entry)
{
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(entry));
        idle_ = false;
        urgent_ = true;
    }
    wake_.notify_one();
}

void PlaybackTraceWriter::run()
{
    std::vector<Entry> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            bool slept = false;
            while (pending_.empty() && !stopping_) {
                release(batch, idleEntries);
                release(pending_, idleEntries);
                idle_ = true;
                wake_.wait(lock);
                slept = true;
            }
            idle_ = false;
            if (slept)
                wake_.wait_for(lock, gatherTime, [this] { return urgent_ || stopping_ || waiting_ >= capacity_ / 2; });
            if (pending_.empty())
                return;
            std::swap(batch, pending_);
            urgent_ = false;
        }
        process(batch);
        batch.clear();
        release(batch, keptEntries);
    }
}

void PlaybackTraceWriter::release(std::vector<Entry>& entries, std::size_t kept)
{
    if (entries.empty() && entries.capacity() > kept)
        entries = std::vector<Entry>();
}

void PlaybackTraceWriter::process(std::vector<Entry>& batch)
{
    for (auto& entry : batch) {
        if (auto* line = std::get_if<Line>(&entry)) {
            encode(*line);
            continue;
        }
        // Other work sees the file as it stands after every line before it.
        flush();
        std::get<std::function<void()>>(entry)();
    }
    flush();
}

void PlaybackTraceWriter::encode(Line& line)
{
    if (line.output != bufferOutput_ || buffer_.size() >= writeSize) {
        flush();
        bufferOutput_ = line.output;
    }
    bufferedRecords_ += 1;
    // An unencodable record leaves a gap in the sequence numbers, which is
    // how a reader notices it; its observer is not told.
    const auto& sessionID = line.output->sessionID;
    if (PlaybackTraceJson::appendLine(buffer_, line.record, sessionID) && line.observer && *line.observer) {
        line.record.sessionID = sessionID;
        observed_.push_back(&line);
    } else {
        line = {};
    }
}

void PlaybackTraceWriter::flush()
{
    if (bufferOutput_ && !buffer_.empty())
        bufferOutput_->file->write(buffer_);
    buffer_.clear();
    bufferOutput_.reset();
    if (bufferedRecords_ > 0) {
        std::lock_guard lock(mutex_);
        waiting_ -= bufferedRecords_;
    }
    bufferedRecords_ = 0;
    for (auto* line : observed_) {
        (*line->observer)(line->record);
        *line = {};
    }
    observed_.clear();
}

} // namespace orvan
