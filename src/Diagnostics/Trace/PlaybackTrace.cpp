/*
 * Runs trace sessions: start opens a file, record numbers and stamps events, and stop adds a
 * summary and closes the file. Methods ending in Locked expect mutex_ to be held; it guards the
 * session, the semantic state and the installed observer. Encoding and file access happen on one
 * serial queue, so lines reach the file in sequence order. Each recorded event also passes through
 * the semantic observer, whose state lasts for one session.
 */
#include "Diagnostics/Trace/PlaybackTrace.hpp"

#include "Diagnostics/Trace/PlaybackTraceFile.hpp"
#include "Diagnostics/Trace/PlaybackTraceFinalizationPolicy.hpp"
#include "Diagnostics/Trace/PlaybackTraceSemanticObserver.hpp"
#include "Diagnostics/Trace/PlaybackTraceSemanticState.hpp"
#include "Diagnostics/Trace/PlaybackTraceSessionOpening.hpp"
#include "Diagnostics/Trace/PlaybackTraceSessionSummary.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainThread.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Uuid.hpp"

#include <system_error>
#include <utility>

namespace orvan {
namespace {

// Fills in whatever the caller left out with the system's own service.
PlaybackTraceEnvironment completed(PlaybackTraceEnvironment environment)
{
    // Display and reveal are not filled in: they may stay null, and start and stop check them
    // before use.
    const auto system = PlaybackTraceEnvironment::system();
    if (!environment.uptime)
        environment.uptime = system.uptime;
    if (!environment.localNow)
        environment.localNow = system.localNow;
    if (!environment.defaultFolder)
        environment.defaultFolder = system.defaultFolder;
    return environment;
}

} // namespace

PlaybackTrace::PlaybackTrace(PlaybackTraceEnvironment environment)
    : environment_(completed(std::move(environment)))
{
}

PlaybackTrace::~PlaybackTrace()
{
    // stop hands the closing of the file to the writer, so the queue may go only after it.
    stop(false);
    writer_.reset();
}

PlaybackTrace& PlaybackTrace::shared()
{
    // Leaked on purpose: recording sites on other threads may still call in
    // while static objects are being destroyed at exit.
    static PlaybackTrace* const instance = new PlaybackTrace(PlaybackTraceEnvironment::system());
    return *instance;
}

void PlaybackTrace::record(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event)
{
    // The check before the lock spares callers the wait while no trace runs. A session can still
    // end between the two, which is why appendLocked looks for it again.
    if (!isEnabled())
        return;
    std::lock_guard guard(mutex_);
    appendLocked(category, name, std::move(event), true);
}

void PlaybackTrace::appendLocked(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event,
    bool synthesize)
{
    if (!session_)
        return;
    Session& session = *session_;
    // Raised before use, so a session that begins at 0 gives its first record number 1.
    session.sequence += 1;

    auto record = std::make_shared<PlaybackTraceRecord>();
    record->sessionID = session.id;
    record->sequence = session.sequence;
    // Time counts from the start of the session: an uptime of 102.5 with a start at 100 gives 2.5.
    record->monotonicTime = environment_.uptime->now() - session.beganAt;
    record->category = category;
    record->name = std::string(name);
    record->operationID = event.operationID;
    record->requestID = event.requestID;
    record->generationID = event.generationID;
    record->scenarioStep = automatedStepNumber_;
    record->position = event.position;
    record->requestedPosition = event.requestedPosition;
    record->stablePosition = event.stablePosition;
    record->publicationSerial = event.publicationSerial;
    record->state = std::move(event.state);
    record->payload = std::move(event.payload);

    // Queued before it is observed, so records derived from this one get higher numbers and land
    // behind it in the file. Derived records come in with synthesize false; otherwise they would
    // be observed in turn.
    queueWriteLocked(record);
    if (synthesize)
        observeForSemanticTraceLocked(*record);
}

void PlaybackTrace::queueWriteLocked(std::shared_ptr<const PlaybackTraceRecord> record)
{
    // File and observer are captured by value, so a queued write still has both after stop has
    // reset the session or another observer was installed.
    writerLocked().async([record = std::move(record), file = session_->file, observer = recordObserver_] {
        // An unencodable record leaves a gap in the sequence numbers, which
        // is how a reader notices it.
        const auto line = record->encodedLine();
        if (!line)
            return;
        file->write(*line);
        if (observer && *observer)
            (*observer)(*record);
    });
}

// Made on first use and kept across sessions, so the closing of one session's file is queued ahead
// of the next session's writes.
SerialQueue& PlaybackTrace::writerLocked()
{
    if (!writer_)
        writer_ = std::make_unique<SerialQueue>("net.vantrelske.Orvan.playback-trace");
    return *writer_;
}

void PlaybackTrace::start(std::optional<std::filesystem::path> file)
{
    std::lock_guard guard(mutex_);
    if (session_)
        return;
    const std::string id = Uuid::random().toString();
    const QDateTime now = environment_.localNow();
    const auto path = sessionFileLocked(file, id, now);
    if (!path)
        return;
    auto opened = PlaybackTraceFile::create(*path);
    if (!opened) {
        Log::write("could not create the playback diagnostics trace.");
        return;
    }
    const double beganAt = environment_.uptime->now();
    session_ = Session { id, beganAt, std::move(opened), 0 };
    writerLocked();
    resetSemanticStateLocked();

    const auto refreshRate = environment_.display ? environment_.display->currentRefreshRate() : std::nullopt;
    appendLocked(PlaybackTraceCategory::session, "session.started",
        { .payload = PlaybackTraceSessionOpening::startedPayload(now, beganAt, refreshRate) }, true);

    // Opened last, once the session and its semantic state are in place. The opening record gets
    // through before that because appendLocked tests the session, not this flag.
    std::int32_t closed = 0;
    enabledFastPath_.compare_exchange_strong(closed, 1);
}

std::optional<std::filesystem::path> PlaybackTrace::sessionFileLocked(
    const std::optional<std::filesystem::path>& requested, const std::string& sessionID, const QDateTime& now)
{
    // A bare file name has an empty parent path; then no folder is made and the name is taken
    // relative to the working directory.
    const auto folder = requested ? requested->parent_path() : environment_.defaultFolder();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            Log::write("could not start playback diagnostics: " + error.message());
            return std::nullopt;
        }
    }
    if (requested)
        return *requested;
    return folder / PlaybackTraceSessionOpening::fileName(now, sessionID);
}

void PlaybackTrace::stop(bool reveal)
{
    // Only the caller that turns 1 into 0 goes on, so two concurrent stops do not both close the
    // file.
    std::int32_t open = 1;
    if (!enabledFastPath_.compare_exchange_strong(open, 0))
        return;

    std::shared_ptr<PlaybackTraceFile> file;
    SerialQueue* writer = nullptr;
    {
        std::lock_guard guard(mutex_);
        if (!session_)
            return;
        // Both closing records need the session, and the summary needs the semantic state too, so
        // they come before the resets.
        appendSummaryLocked();
        appendLocked(PlaybackTraceCategory::session, "session.stopped", {}, true);
        file = session_->file;
        writer = writer_.get();
        session_.reset();
        discardSemanticStateLocked();
    }

    // Queued behind every write of the session, so the file is closed only
    // once it is complete, and shown only once it is closed.
    auto finalize = [file, reveal, revealer = environment_.reveal] {
        file->finish();
        if (reveal && revealer)
            MainThread::post([revealer, path = file->path()] { revealer->reveal(path); });
    };
    // Done after the lock is released, so waiting for the queue does not hold up threads that want
    // to record.
    if (PlaybackTraceFinalizationPolicy::blocksCaller(reveal))
        writer->sync(finalize);
    else
        writer->async(finalize);
}

std::optional<std::string> PlaybackTrace::currentSessionID() const
{
    if (!isEnabled())
        return std::nullopt;
    std::lock_guard guard(mutex_);
    if (!session_)
        return std::nullopt;
    return session_->id;
}

std::uint64_t PlaybackTrace::makeOperationID()
{
    // Unsigned atomics wrap at the top, as the counter should.
    return nextOperationID_.fetch_add(1);
}

void PlaybackTrace::setRecordObserver(PlaybackTraceRecordObserver observer)
{
    // An empty function becomes a null pointer, which turns observing off. Writes already queued
    // still call the observer they captured.
    auto installed = observer ? std::make_shared<const PlaybackTraceRecordObserver>(std::move(observer)) : nullptr;
    {
        std::lock_guard guard(mutex_);
        std::swap(recordObserver_, installed);
    }
    // The replaced observer is released here, outside the lock.
}

// A new state for each session keeps what one session gathered out of the next one's summary.
void PlaybackTrace::resetSemanticStateLocked()
{
    semantic_ = std::make_unique<PlaybackTraceSemanticState>();
}

// The observer object lives for a single record; what has to last between records sits in
// semantic_.
void PlaybackTrace::observeForSemanticTraceLocked(const PlaybackTraceRecord& record)
{
    if (semantic_)
        PlaybackTraceSemanticObserver(*semantic_, *this).observe(record);
}

void PlaybackTrace::appendSummaryLocked()
{
    if (semantic_)
        PlaybackTraceSessionSummary(*semantic_, *this).append();
}

void PlaybackTrace::discardSemanticStateLocked()
{
    semantic_.reset();
}

void PlaybackTrace::appendDerivedLocked(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event)
{
    appendLocked(category, name, std::move(event), false);
}

} // namespace orvan
