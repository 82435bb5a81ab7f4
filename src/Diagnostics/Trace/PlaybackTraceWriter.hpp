#pragma once

#include "Diagnostics/Trace/PlaybackTraceRecord.hpp"
#include "Diagnostics/Trace/PlaybackTraceRecordObserver.hpp"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace orvan {

class PlaybackTraceFile;

// Where the lines of one session go, and the session id they carry.
struct PlaybackTraceSessionOutput {
    std::string sessionID;
    std::shared_ptr<PlaybackTraceFile> file;
};

// The recorder's writer queue: one thread that does the file work of every
// session in the order it was queued. Whatever has piled up while it wrote
// is taken at once, so lines are encoded into one buffer and reach the file
// in a few large writes, and producers wake the thread only when it sleeps.
class PlaybackTraceWriter final {
public:
    // At most `capacity` records wait to be written at a time.
    PlaybackTraceWriter(const std::string& label, std::size_t capacity);
    // Finishes everything queued, then joins the thread.
    ~PlaybackTraceWriter();
    PlaybackTraceWriter(const PlaybackTraceWriter&) = delete;
    PlaybackTraceWriter& operator=(const PlaybackTraceWriter&) = delete;

    // Queues the record's line for the session's file, and the observer's
    // call once it is written. The record gets the session's id here, off
    // the recording thread. False, and the record is dropped, when
    // `capacity` records wait already, unless it is queued beyond that.
    bool write(PlaybackTraceRecord&& record, std::shared_ptr<const PlaybackTraceSessionOutput> output,
        std::shared_ptr<const PlaybackTraceRecordObserver> observer, bool beyondCapacity);
    // Runs other file work behind everything queued before it.
    void async(std::function<void()> task);
    // As async, and returns once the task has run. On the writer's own
    // thread it runs the task at once instead of waiting for itself.
    void sync(const std::function<void()>& task);

private:
    struct Line {
        PlaybackTraceRecord record;
        std::shared_ptr<const PlaybackTraceSessionOutput> output;
        std::shared_ptr<const PlaybackTraceRecordObserver> observer;
    };
    using Entry = std::variant<Line, std::function<void()>>;

    void enqueue(Entry entry);
    void run();
    void process(std::vector<Entry>& batch);
    // Frees the storage of an empty queue larger than `kept` entries.
    static void release(std::vector<Entry>& entries, std::size_t kept);
    void encode(Line& line);
    // Writes the buffered lines, then tells their observers.
    void flush();

    const std::size_t capacity_;

    std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_.
    std::vector<Entry> pending_;
    std::size_t waiting_ = 0; // records queued and not yet written
    bool idle_ = false; // the writer waits for anything at all
    bool urgent_ = false; // work other than records is queued
    bool stopping_ = false;

    // The writer thread's own.
    std::string buffer_;
    std::shared_ptr<const PlaybackTraceSessionOutput> bufferOutput_;
    std::size_t bufferedRecords_ = 0;
    std::vector<Line*> observed_;

    std::thread thread_;
};

} // namespace orvan
