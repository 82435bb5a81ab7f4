#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceRecordObserver.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Platform/Threads/Queues/SerialQueue.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace orvan {

class PlaybackTraceFile;

// Where the lines of one session go, and the session id they carry.
struct PlaybackTraceSessionOutput {
    std::string sessionID;
    std::shared_ptr<PlaybackTraceFile> file;
};

// The recorder's writer queue: the file work of every session, in the order
// it was queued, on a serial queue of its own. Records wait in a list that
// the queue takes whole, so lines are encoded into one buffer and reach the
// file in a few large writes, and a recording thread schedules the queue
// only when nothing is scheduled yet.
//
// At most `capacity` records wait at a time, give or take the few that
// recording threads already past the wait add: a thread that finds the list
// full waits for room (awaitRoom), so a burst costs its threads time rather
// than memory, and no record is lost.
class PlaybackTraceWriter final {
public:
    PlaybackTraceWriter(const std::string& label, std::size_t capacity);
    // Finishes everything queued.
    ~PlaybackTraceWriter();
    PlaybackTraceWriter(const PlaybackTraceWriter&) = delete;
    PlaybackTraceWriter& operator=(const PlaybackTraceWriter&) = delete;

    // Returns once fewer than `capacity` records wait. Returns at once on
    // the writer's own queue, which would otherwise wait for itself (a
    // record observer that records).
    void awaitRoom();
    // Queues the record's line for the session's file, and the observer's
    // call once it is written. The record gets the session's id here, off
    // the recording thread. Never waits: a caller that holds a lock the
    // writer's work may need waits in awaitRoom before taking it.
    void write(PlaybackTraceRecord&& record, const std::shared_ptr<const PlaybackTraceSessionOutput>& output,
        const std::shared_ptr<const PlaybackTraceRecordObserver>& observer);
    // Runs other file work behind everything queued before it.
    void async(std::function<void()> task);
    // As async, and returns once the task has run. On the writer's own
    // queue it runs the task at once instead of waiting for itself.
    void sync(const std::function<void()>& task);

private:
    // Where the lines queued after it go, and who is told of them. Queued
    // only when either changes, so that a record carries no references.
    struct Target {
        std::shared_ptr<const PlaybackTraceSessionOutput> output;
        std::shared_ptr<const PlaybackTraceRecordObserver> observer;
    };
    using Entry = std::variant<PlaybackTraceRecord, Target, std::function<void()>>;
    // Entries in the order queued. Written-out records stay in place,
    // emptied by the writer, until a recording thread overwrites them.
    struct Entries {
        std::vector<Entry> entries;
        std::size_t count = 0;
    };

    template <class Value>
    void enqueueLocked(Value&& value);
    void enqueueTask(std::function<void()> task);
    // On the queue: takes what waits and writes it, until nothing does.
    void drain();
    // On the queue: returns the storage of both lists unless records came
    // meanwhile.
    void releaseIfIdle();
    void process();
    void encode(PlaybackTraceRecord& record);
    // Writes the buffered lines, then tells their observers.
    void flush();

    const std::size_t capacity_;

    std::mutex mutex_;
    std::condition_variable room_;
    // `capacity` records wait: read without the lock by awaitRoom.
    std::atomic<bool> full_ { false };
    // Guarded by mutex_.
    Entries pending_;
    std::size_t waiting_ = 0; // records queued and not yet written
    std::size_t awaiting_ = 0; // recording threads waiting for room
    bool scheduled_ = false; // a drain is queued or running
    bool hurried_ = false; // an immediate drain is queued
    std::shared_ptr<const PlaybackTraceSessionOutput> queuedOutput_;
    std::shared_ptr<const PlaybackTraceRecordObserver> queuedObserver_;

    // The queue's own.
    Entries batch_;
    bool releaseScheduled_ = false;
    Target target_;
    std::string buffer_;
    std::size_t bufferedRecords_ = 0;
    std::vector<const PlaybackTraceRecord*> observed_;

    // Last, so that it finishes its tasks while everything above lives.
    SerialQueue queue_;
};

} // namespace orvan
