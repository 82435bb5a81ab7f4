#include "Diagnostics/Trace/Recorder/Writing/PlaybackTraceWriter.hpp"

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceJson.hpp"
#include "Diagnostics/Trace/Recorder/Writing/PlaybackTraceFile.hpp"

#include <chrono>
#include <future>
#include <utility>

namespace orvan {
namespace {

// Lines are written in pieces of about this size: large enough that a burst
// costs few system calls, small enough that the buffer stays in the cache.
constexpr std::size_t writeSize = 64 * 1024;

// Written-out entries kept for reuse once the writer falls idle; the records
// of a larger burst are released then. The lists keep their room, up to the
// queue's capacity, so that the next burst does not regrow them, until the
// writer has had nothing to do for a while.
constexpr std::size_t idleEntries = 256;
constexpr auto storageKeptIdle = std::chrono::seconds(1);

// How long records gather before the queue takes them, after the first
// record that finds nothing scheduled. A recording thread pays for waking
// the queue (a system call, often a few microseconds), so that happens once
// per batch, not once per record. Other work (closing a session, a user
// mark) is taken at once.
constexpr auto gatherTime = std::chrono::milliseconds(1);

} // namespace

PlaybackTraceWriter::PlaybackTraceWriter(const std::string& label, std::size_t capacity)
    : capacity_(capacity)
    , queue_(label)
{
    buffer_.reserve(writeSize);
}

PlaybackTraceWriter::~PlaybackTraceWriter()
{
    queue_.sync([this] { drain(); });
}

void PlaybackTraceWriter::awaitRoom()
{
    if (!full_.load(std::memory_order_acquire) || queue_.isCurrent())
        return;
    std::unique_lock lock(mutex_);
    awaiting_ += 1;
    room_.wait(lock, [this] { return waiting_ < capacity_; });
    awaiting_ -= 1;
}

void PlaybackTraceWriter::write(PlaybackTraceRecord&& record,
    const std::shared_ptr<const PlaybackTraceSessionOutput>& output,
    const std::shared_ptr<const PlaybackTraceRecordObserver>& observer)
{
    bool schedule = false;
    bool hurry = false;
    {
        std::lock_guard lock(mutex_);
        if (output != queuedOutput_ || observer != queuedObserver_) {
            queuedOutput_ = output;
            queuedObserver_ = observer;
            enqueueLocked(Target { output, observer });
        }
        enqueueLocked(std::move(record));
        waiting_ += 1;
        if (waiting_ >= capacity_)
            full_.store(true, std::memory_order_release);
        schedule = !std::exchange(scheduled_, true);
        // Half full is too many to leave gathering.
        hurry = waiting_ >= capacity_ / 2 && !std::exchange(hurried_, true);
    }
    if (schedule)
        queue_.asyncAfter(gatherTime, [this] { drain(); });
    if (hurry)
        queue_.async([this] { drain(); });
}

void PlaybackTraceWriter::async(std::function<void()> task)
{
    if (task)
        enqueueTask(std::move(task));
}

void PlaybackTraceWriter::sync(const std::function<void()>& task)
{
    if (queue_.isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    enqueueTask([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

template <class Value>
void PlaybackTraceWriter::enqueueLocked(Value&& value)
{
    auto& [entries, count] = pending_;
    // Assigning over a written-out record releases its storage here.
    if (count < entries.size())
        entries[count] = std::forward<Value>(value);
    else
        entries.emplace_back(std::forward<Value>(value));
    count += 1;
}

void PlaybackTraceWriter::enqueueTask(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        enqueueLocked(std::move(task));
        scheduled_ = true;
    }
    queue_.async([this] { drain(); });
}

void PlaybackTraceWriter::drain()
{
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (pending_.count > 0) {
                std::swap(pending_, batch_);
                pending_.count = 0;
                hurried_ = false;
            } else {
                // Idle: nothing is kept for a session that may never come,
                // and the longer list is trimmed below, outside the lock.
                scheduled_ = false;
                hurried_ = false;
                queuedOutput_.reset();
                queuedObserver_.reset();
                if (pending_.entries.size() > batch_.entries.size())
                    std::swap(pending_, batch_);
            }
        }
        if (batch_.count == 0) {
            target_ = {};
            if (batch_.entries.size() > idleEntries)
                batch_.entries.erase(batch_.entries.begin() + idleEntries, batch_.entries.end());
            if (!releaseScheduled_ && batch_.entries.capacity() > 0) {
                releaseScheduled_ = true;
                queue_.asyncAfter(storageKeptIdle, [this] { releaseIfIdle(); });
            }
            return;
        }
        process();
        batch_.count = 0;
    }
}

void PlaybackTraceWriter::releaseIfIdle()
{
    releaseScheduled_ = false;
    Entries released;
    {
        std::lock_guard lock(mutex_);
        // Busy again: the next idle moment tries again.
        if (pending_.count > 0 || scheduled_)
            return;
        std::swap(released, pending_);
    }
    batch_ = {};
}

void PlaybackTraceWriter::process()
{
    for (std::size_t index = 0; index < batch_.count; ++index) {
        auto& entry = batch_.entries[index];
        if (auto* record = std::get_if<PlaybackTraceRecord>(&entry)) {
            encode(*record);
            continue;
        }
        // Other work sees the file as it stands after every line before it.
        flush();
        if (auto* target = std::get_if<Target>(&entry)) {
            target_ = std::move(*target);
        } else {
            auto& task = std::get<std::function<void()>>(entry);
            task();
            task = nullptr;
        }
    }
    flush();
    // The records' storage is released here, on the queue, rather than by
    // the recording thread whose record later takes the entry's place,
    // which holds the recorder's lock while it queues.
    for (std::size_t index = 0; index < batch_.count; ++index) {
        if (auto* record = std::get_if<PlaybackTraceRecord>(&batch_.entries[index]))
            *record = PlaybackTraceRecord {};
    }
}

void PlaybackTraceWriter::encode(PlaybackTraceRecord& record)
{
    if (buffer_.size() >= writeSize)
        flush();
    bufferedRecords_ += 1;
    // An unencodable record leaves a gap in the sequence numbers, which is
    // how a reader notices it; its observer is not told.
    const auto& sessionID = target_.output->sessionID;
    if (PlaybackTraceJson::appendLine(buffer_, record, sessionID) && target_.observer && *target_.observer) {
        record.sessionID = sessionID;
        observed_.push_back(&record);
    }
}

void PlaybackTraceWriter::flush()
{
    if (!buffer_.empty())
        target_.output->file->write(buffer_);
    buffer_.clear();
    if (bufferedRecords_ > 0) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            waiting_ -= bufferedRecords_;
            if (waiting_ < capacity_)
                full_.store(false, std::memory_order_release);
            wake = awaiting_ > 0;
        }
        if (wake)
            room_.notify_all();
    }
    bufferedRecords_ = 0;
    for (const auto* record : observed_)
        (*target_.observer)(*record);
    observed_.clear();
}

} // namespace orvan
