#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTraceFinalizationPolicy.hpp"
#include "Diagnostics/Trace/Recorder/Writing/PlaybackTraceFile.hpp"
#include "Diagnostics/Trace/Recorder/Writing/PlaybackTraceWriter.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticObserver.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceSemanticState.hpp"
#include "Diagnostics/Trace/Sessions/PlaybackTraceSessionOpening.hpp"
#include "Diagnostics/Trace/Sessions/PlaybackTraceSessionSummary.hpp"
#include "Platform/Log.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Platform/Uuid.hpp"

#include <QDateTime>

#include <string>
#include <system_error>
#include <utility>

namespace orvan {
namespace {

// Fills in whatever the caller left out with the system's own service.
PlaybackTraceEnvironment completed(PlaybackTraceEnvironment environment)
{
    const auto system = PlaybackTraceEnvironment::system();
    if (!environment.uptime)
        environment.uptime = system.uptime;
    if (!environment.localNow)
        environment.localNow = system.localNow;
    if (!environment.defaultFolder)
        environment.defaultFolder = system.defaultFolder;
    return environment;
}

// What a recording site gave, as a record still to be numbered and timed.
// The writer stamps the session id.
PlaybackTraceRecord recordOf(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event)
{
    return {
        .sessionID = {},
        .category = category,
        .name = std::string(name),
        .operationID = event.operationID,
        .requestID = event.requestID,
        .generationID = event.generationID,
        .position = event.position,
        .requestedPosition = event.requestedPosition,
        .stablePosition = event.stablePosition,
        .publicationSerial = event.publicationSerial,
        .state = std::move(event.state),
        .payload = std::move(event.payload),
    };
}

} // namespace

PlaybackTrace::PlaybackTrace(PlaybackTraceEnvironment environment)
    : environment_(completed(std::move(environment)))
{
}

PlaybackTrace::~PlaybackTrace()
{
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
    if (!isEnabled())
        return;
    awaitWriterRoom();
    // Built outside the lock, so that other recording threads wait only for
    // the numbering and the semantic layer.
    auto record = recordOf(category, name, std::move(event));
    if (!appending_.exchange(true)) {
        // Nobody appends: this thread appends its own record, behind those
        // handed in before it, and then any handed in meanwhile.
        PlaybackTraceHandoff::Batch taken;
        {
            std::lock_guard guard(mutex_);
            taken = appendHandedInLocked();
            appendRecordLocked(std::move(record), true);
        }
        appending_.store(false);
    } else if (handedIn_.push([&] { return std::move(record); }) > handoffCapacity) {
        // Appending falls behind the recording threads: this one waits for
        // the lock and appends too, so that handed-in records cannot pile up.
        lockAppendingHandedIn();
        return;
    }
    appendHandedIn();
}

void PlaybackTrace::appendHandedIn()
{
    // The appending thread gives up its role and then looks for records
    // once more; a thread hands its record in and then asks for the role.
    // Both in one total order (sequentially consistent), so that either the
    // handing thread gets the role or the appending thread sees its record.
    while (!handedIn_.empty()) {
        if (appending_.exchange(true))
            return;
        PlaybackTraceHandoff::Batch taken;
        {
            std::lock_guard guard(mutex_);
            taken = appendHandedInLocked();
        }
        appending_.store(false);
    }
}

PlaybackTraceHandoff::Batch PlaybackTrace::appendHandedInLocked()
{
    auto taken = handedIn_.takeAll();
    taken.forEach([this](PlaybackTraceRecord&& record) { appendRecordLocked(std::move(record), true); });
    return taken;
}

std::unique_lock<std::mutex> PlaybackTrace::lockAppendingHandedIn()
{
    std::unique_lock guard(mutex_);
    [[maybe_unused]] const auto taken = appendHandedInLocked();
    return guard;
}

std::unique_lock<std::mutex> PlaybackTrace::lock()
{
    return lockAppendingHandedIn();
}

void PlaybackTrace::awaitWriterRoom()
{
    // Holding no lock that the writer's work (a record observer) may take.
    // The writer exists once a session has opened, and is never replaced.
    writer_->awaitRoom();
}

void PlaybackTrace::appendLocked(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event,
    bool synthesize)
{
    appendRecordLocked(recordOf(category, name, std::move(event)), synthesize);
}

void PlaybackTrace::appendRecordLocked(PlaybackTraceRecord&& record, bool synthesize)
{
    if (!session_)
        return;
    Session& session = *session_;
    session.sequence += 1;
    record.sequence = session.sequence;
    record.monotonicTime = environment_.uptime->now() - session.beganAt;
    record.scenarioStep = automatedStepNumber_;
    if (!synthesize) {
        if (deriving_)
            derived_.push_back(std::move(record));
        else
            queueWriteLocked(std::move(record));
        return;
    }
    // Once queued the record belongs to the writer, so the semantic layer
    // reads it first and what it derives is queued right behind it.
    deriving_ = true;
    observeForSemanticTraceLocked(record);
    deriving_ = false;
    queueWriteLocked(std::move(record));
    for (auto& derived : derived_)
        queueWriteLocked(std::move(derived));
    derived_.clear();
}

void PlaybackTrace::queueWriteLocked(PlaybackTraceRecord&& record)
{
    writerLocked().write(std::move(record), session_->output, recordObserver_);
}

PlaybackTraceWriter& PlaybackTrace::writerLocked()
{
    if (!writer_)
        writer_ = std::make_unique<PlaybackTraceWriter>("net.vantrelske.Orvan.playback-trace", writerCapacity);
    return *writer_;
}

void PlaybackTrace::start(std::optional<std::filesystem::path> file)
{
    // Records still handed in from an earlier session find it closed.
    const auto guard = lockAppendingHandedIn();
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
    session_ = Session { .output = std::make_shared<PlaybackTraceSessionOutput>(id, std::move(opened)),
        .beganAt = beganAt };
    writerLocked();
    resetSemanticStateLocked();

    const auto refreshRate = environment_.display ? environment_.display->currentRefreshRate() : std::nullopt;
    appendLocked(PlaybackTraceCategory::session, "session.started",
        { .payload = PlaybackTraceSessionOpening::startedPayload(now, beganAt, refreshRate) }, true);

    std::int32_t closed = 0;
    enabledFastPath_.compare_exchange_strong(closed, 1);
}

std::optional<std::filesystem::path> PlaybackTrace::sessionFileLocked(
    const std::optional<std::filesystem::path>& requested, const std::string& sessionID, const QDateTime& now)
{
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
    std::int32_t open = 1;
    if (!enabledFastPath_.compare_exchange_strong(open, 0))
        return;

    std::shared_ptr<PlaybackTraceFile> file;
    PlaybackTraceWriter* writer = nullptr;
    {
        // Calls that passed isEnabled() before the flag fell and handed
        // their records in are appended before the summary.
        const auto guard = lockAppendingHandedIn();
        if (!session_)
            return;
        appendSummaryLocked();
        appendLocked(PlaybackTraceCategory::session, "session.stopped", {}, true);
        file = session_->output->file;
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
    return session_->output->sessionID;
}

std::uint64_t PlaybackTrace::makeOperationID()
{
    // Unsigned atomics wrap at the top, as the counter should.
    return nextOperationID_.fetch_add(1);
}

void PlaybackTrace::setRecordObserver(PlaybackTraceRecordObserver observer)
{
    auto installed = observer ? std::make_shared<const PlaybackTraceRecordObserver>(std::move(observer)) : nullptr;
    {
        const auto guard = lockAppendingHandedIn();
        std::swap(recordObserver_, installed);
    }
    // The replaced observer is released here, outside the lock.
}

void PlaybackTrace::resetSemanticStateLocked()
{
    semantic_ = std::make_unique<PlaybackTraceSemanticState>();
}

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
