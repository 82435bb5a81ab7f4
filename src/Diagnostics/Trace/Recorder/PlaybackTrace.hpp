#pragma once

#include "Diagnostics/Trace/Recorder/PlaybackTraceDerivedRecordSink.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTraceEnvironment.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTraceRecordObserver.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceCategory.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceEvent.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnershipContext.hpp"
#include "Diagnostics/Trace/Semantic/PlaybackTraceHandoff.hpp"
#include "Diagnostics/Trace/Semantic/Precision/PlaybackTracePrecisionSource.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

class PlaybackTraceWriter;
struct PlaybackTraceSessionOutput;
struct PlaybackState;
struct PlaybackTraceSemanticState;

// The process-wide recorder of playback events. Any thread may record; while
// a session is open each event becomes a numbered, timed record, written as
// one JSON line of the session's file on the recorder's own writer queue. The
// recording thread only stores the values; encoding and writing happen on
// the writer. While no session is open a recording site pays one atomic
// read: it asks isEnabled() first, or passes a callable that builds the
// event, and builds nothing.
//
// Recording threads do not queue up for the lock. A thread that finds
// nobody appending appends its own record; one that finds another thread
// appending hands its record in (one atomic exchange) and returns, and the
// appending thread appends it too, in the order each thread handed its own
// in, numbering and timing it then. Whoever takes the lock for anything
// else appends the records handed in first, so a thread's records always
// precede what it does under the lock afterwards.
class PlaybackTrace final : private PlaybackTraceDerivedRecordSink {
public:
    // The one line of a trace file that is not a record.
    static constexpr std::string_view userMarkLine = "USER_MARK\n";
    // The environment variable that asks for a trace file at launch.
    static constexpr std::string_view launchTraceVariable = "ORVAN_SCRUB_CACHE_TRACE";
    // The most records that wait for the writer at once: a burst beyond it
    // (a runaway recording site) would otherwise take memory without end.
    // A recording thread that finds that many waiting waits for room before
    // it records, so no record is lost; the recorder's own records (those
    // it derives, and a session's closing ones) never wait.
    static constexpr std::size_t writerCapacity = 4096;
    // The most records handed in and not yet appended before a recording
    // thread waits for the lock to append them itself: so many only when the
    // appending thread cannot run (a machine with more runnable threads than
    // processors).
    static constexpr std::size_t handoffCapacity = writerCapacity;

    explicit PlaybackTrace(PlaybackTraceEnvironment environment);
    // Closes an open session and waits for its file to be complete.
    ~PlaybackTrace();
    PlaybackTrace(const PlaybackTrace&) = delete;
    PlaybackTrace& operator=(const PlaybackTrace&) = delete;

    // Created on first use, never destroyed.
    static PlaybackTrace& shared();

    bool isEnabled() const { return enabledFastPath_.load() == 1; }

    void record(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event = {});

    // The callable runs only while a session is open, on the caller's thread
    // and outside the recorder's lock.
    template <class BuildEvent>
    requires std::invocable<BuildEvent&> && std::convertible_to<std::invoke_result_t<BuildEvent&>, PlaybackTraceEvent>
    void record(PlaybackTraceCategory category, std::string_view name, BuildEvent&& buildEvent)
    {
        if (!isEnabled())
            return;
        record(category, name, PlaybackTraceEvent(buildEvent()));
    }

    // Opens a session writing to the given file (its folder is created), or
    // to a new file in the default folder. Does nothing while one is open.
    void start(std::optional<std::filesystem::path> file = std::nullopt);
    // Closes the open session. Without reveal it returns once the file is
    // complete and closed; with reveal it returns at once, and the closed
    // file is shown to the user on the main thread.
    void stop(bool reveal);
    void stopAndReveal() { stop(true); }

    // Session control. A session may be wanted by the manual switch, by
    // running automated scenarios and by the launch environment at once;
    // it stays open while any of the first two still wants it.

    // The manual switch of the policy document: true asks for a session at
    // the default location, false withdraws the request and closes the
    // session (revealing its file) unless a scenario still runs.
    void setEnabled(bool enabled);
    // Opens a session at the absolute path given in the launch environment,
    // when the engine's scrub cache, which that trace is about, is there.
    // An open session (the manual switch's) is kept and the path unused.
    void startLaunchTraceIfRequested(std::optional<std::string_view> environmentValue, bool scrubCacheAvailable);
    void beginAutomatedScenario();
    // Closes the session (revealing it) when no other scenario runs and the
    // manual switch is off, whoever opened it.
    void endAutomatedScenario();
    // Marks a scenario step: every record from now on carries its number.
    // Ignored while no session is open.
    void beginAutomatedStep(std::int64_t number, std::string_view action, bool isInput);
    void clearAutomatedStep();

    // "media.context": the loaded media described without its path.
    void recordMediaContext(const std::filesystem::path& url, const PlaybackState& state,
        std::optional<std::string> mpvVersion, std::optional<std::string> hwdec);
    // Writes the raw user-mark line between the records appended before and
    // after it; it is not a record and takes no sequence number.
    void appendUserMark();

    // Precise frame navigation, as frame stepping, the engine controller
    // and the navigation coordinator report it.
    void capturePrecisionRequest(KeyboardNavigationDirection direction, PlaybackTracePrecisionSource source,
        std::optional<double> enginePosition);
    void precisionAnchorEstablished(KeyboardNavigationDirection direction, PlaybackTracePrecisionSource source,
        const PlaybackTraceOwnershipContext& context, std::uint64_t baselineSerial);
    void precisionEntered(std::string_view mode, PlaybackTracePrecisionSource source,
        const PlaybackTraceOwnershipContext& context);
    void precisionModeChanged(std::string_view to, const PlaybackTraceOwnershipContext& context);
    void precisionExited(const PlaybackTraceOwnershipContext& context, std::string_view reason);
    void playbackResumeRequested(std::string_view sourceMode, std::optional<double> logicalPosition,
        std::optional<double> enginePosition, bool correctiveSeek, std::optional<double> seekTarget,
        const PlaybackTraceOwnershipContext& context);

    std::optional<std::string> currentSessionID() const;
    // 1, 2, 3 … across all sessions, whether or not one is open.
    std::uint64_t makeOperationID() override;
    // An empty observer removes it. A record keeps the observer that was
    // installed when it was appended.
    void setRecordObserver(PlaybackTraceRecordObserver observer);

    // For sites that must record while holding a lock of their own, and for
    // the recorder's own derived records: take lock(), then appendLocked().
    // Such records never wait for the writer's room.
    [[nodiscard]] std::unique_lock<std::mutex> lock();
    // The caller holds lock(). The record is dropped when no session is
    // open. With synthesize the derived-record layer sees it too.
    void appendLocked(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event, bool synthesize);

private:
    struct Session {
        std::shared_ptr<const PlaybackTraceSessionOutput> output; // its id and file
        double beganAt = 0; // uptime when the session opened
        std::uint64_t sequence = 0; // of the last record appended
    };

    // Creates the folder and chooses the file; absent (and logged) when the
    // folder cannot be made.
    std::optional<std::filesystem::path> sessionFileLocked(const std::optional<std::filesystem::path>& requested,
        const std::string& sessionID, const QDateTime& now);
    // Returns once the writer has room for another record, so that a burst
    // costs its threads time rather than memory. Called once isEnabled()
    // has been seen true, before the lock is taken.
    void awaitWriterRoom();
    // The lock, with every record handed in so far appended.
    std::unique_lock<std::mutex> lockAppendingHandedIn();
    // Appends the records handed in until none is left, unless another
    // thread is doing so; the records of the calling thread are appended
    // either way.
    void appendHandedIn();
    // Returns the records taken, whose storage the caller frees once it no
    // longer holds the lock.
    [[nodiscard]] PlaybackTraceHandoff::Batch appendHandedInLocked();
    // Numbers, times and queues a record built outside the lock.
    void appendRecordLocked(PlaybackTraceRecord&& record, bool synthesize);
    void queueWriteLocked(PlaybackTraceRecord&& record);
    PlaybackTraceWriter& writerLocked();

    // Hooks of the derived-record layer, called with the lock held: a fresh
    // state when a session opens, every record appended with synthesize,
    // the closing summary just before "session.stopped", and the end of
    // the state when the session closes.
    void resetSemanticStateLocked();
    void observeForSemanticTraceLocked(const PlaybackTraceRecord& record);
    void appendSummaryLocked();
    void discardSemanticStateLocked();
    void appendDerivedLocked(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event) override;
    // Runs work on the semantic state under the lock, only while a session
    // is open.
    template <class Work>
    void withSemanticState(Work&& work);

    const PlaybackTraceEnvironment environment_;
    mutable std::mutex mutex_;
    std::atomic<std::int32_t> enabledFastPath_ { 0 };
    std::atomic<std::uint64_t> nextOperationID_ { 1 };
    PlaybackTraceHandoff handedIn_;
    // A thread is appending what was handed in (or about to take the lock
    // to do so).
    std::atomic<bool> appending_ { false };

    // Guarded by mutex_.
    std::unique_ptr<PlaybackTraceWriter> writer_;
    std::optional<Session> session_;
    // Session control: the manual switch, running automated scenarios and
    // the step in progress (copied into every record).
    bool manualSessionRequested_ = false;
    std::int64_t automatedSessionCount_ = 0;
    std::optional<std::int64_t> automatedStepNumber_;
    std::shared_ptr<const PlaybackTraceRecordObserver> recordObserver_;
    // Present exactly while a session is open.
    std::unique_ptr<PlaybackTraceSemanticState> semantic_;
    // While the semantic layer reads a record, what it derives waits here,
    // so that the file has the cause first.
    bool deriving_ = false;
    std::vector<PlaybackTraceRecord> derived_;
};

} // namespace orvan
