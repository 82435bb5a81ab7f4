/*
 * Follows one media load through its stages and decides which engine events belong to it. begin()
 * replaces the active load and queues its file under the entry id expected for it; startedFile()
 * moves that file from the queue to the map of started entries, and failedPendingURL() takes it
 * out again when the entry ends. File, video, recovery and paused-seek progress advance separately
 * inside the active load. Most transitions return whether they applied, so an event that is late,
 * repeated or about another file changes nothing there.
 */
#include "Playback/Engine/MPVMediaLoadCoordinator.hpp"

#include <algorithm>
#include <limits>

namespace orvan {

bool MPVMediaLoadCoordinator::urlsMatch(const URL& first, const URL& second)
{
    // Compares text only: the disk is not consulted, so a link and its target count as different
    // files.
    return first.lexically_normal() == second.lexically_normal();
}

void MPVMediaLoadCoordinator::begin(const URL& url, bool paused, std::uint64_t currentRenderSerial, bool recoveringDecoder)
{
    ActiveLoad load;
    load.url = url;
    load.purpose = recoveringDecoder ? Purpose::recoveryReload : Purpose::ordinary;
    load.requestedPaused = paused;
    load.frameReadiness.beginLoad(currentRenderSerial);
    activeLoad_ = std::move(load);
    // The queue keeps the files of earlier loads too, since their start events may still be on the
    // way. Only the active load is replaced.
    queuedURLs_.push_back({ url, nextEntryID_ });
    if (nextEntryID_ < std::numeric_limits<std::int64_t>::max())
        ++nextEntryID_;
}

void MPVMediaLoadCoordinator::unload()
{
    // nextEntryID_ is kept, because the engine goes on counting entries across stops.
    activeLoad_.reset();
    queuedURLs_.clear();
    playlistEntryURLs_.clear();
}

void MPVMediaLoadCoordinator::setRequestedPaused(bool paused)
{
    if (activeLoad_)
        activeLoad_->requestedPaused = paused;
}

void MPVMediaLoadCoordinator::startedFile(std::int64_t playlistEntryID)
{
    // Start-file events answer "loadfile" commands in the order they were
    // sent, but of several "loadfile … replace" sent in quick succession the
    // engine starts only the last. Its entry id tells how many were replaced
    // before they started; those are skipped, or the started file's end
    // would be taken for one of theirs and its failure go unreported.
    if (queuedURLs_.empty())
        return;
    // With entries 4, 5 and 6 queued and 6 started, 4 and 5 are erased and 6 becomes the front,
    // which the lines below record.
    const auto started = std::find_if(queuedURLs_.begin(), queuedURLs_.end(),
        [playlistEntryID](const QueuedLoad& load) { return load.entryID == playlistEntryID; });
    if (started != queuedURLs_.end())
        queuedURLs_.erase(queuedURLs_.begin(), started);
    else
        renumberQueue(playlistEntryID); // numbering out of step: plain first in, first out, and resume from here
    playlistEntryURLs_.insert_or_assign(playlistEntryID, std::move(queuedURLs_.front().url));
    queuedURLs_.pop_front();
}

void MPVMediaLoadCoordinator::renumberQueue(std::int64_t frontEntryID)
{
    // If 4 and 5 are queued and the engine starts 9, they become 9 and 10, and the next load
    // expects 11.
    std::int64_t entryID = frontEntryID;
    for (auto& load : queuedURLs_) {
        load.entryID = entryID;
        if (entryID < std::numeric_limits<std::int64_t>::max())
            ++entryID;
    }
    nextEntryID_ = entryID;
}

bool MPVMediaLoadCoordinator::acceptedFileLoaded(const URL& url)
{
    // The match also proves that a load is active, so it must come before the dereference. A
    // second report for the same load returns false.
    if (!matchesPendingURL(url) || activeLoad_->fileProgress != FileProgress::awaitingLoad)
        return false;
    activeLoad_->fileProgress = FileProgress::loaded;
    return true;
}

bool MPVMediaLoadCoordinator::configuredVideo(const URL& url)
{
    if (!matchesPendingURL(url))
        return false;
    // A new video configuration (a size change, say) owes a new first frame,
    // also after one was reported.
    activeLoad_->videoProgress = VideoProgress::awaitingFirstFrame;
    activeLoad_->frameReadiness.configureVideo();
    return true;
}

void MPVMediaLoadCoordinator::observedRender(std::uint64_t serial)
{
    if (activeLoad_)
        activeLoad_->frameReadiness.observeRender(serial);
}

std::optional<MPVMediaLoadCoordinator::URL> MPVMediaLoadCoordinator::takePreparedVideoURL(
    const std::optional<URL>& currentURL, bool mediaIsVideo, bool hasVideoSize)
{
    // Every condition must hold in the same call; a refused call changes nothing and can be
    // repeated after the next event.
    if (!activeLoad_ || activeLoad_->fileProgress != FileProgress::loaded
        || activeLoad_->videoProgress != VideoProgress::awaitingFirstFrame
        || !activeLoad_->frameReadiness.hasPreparedFrame() || !mediaIsVideo || !hasVideoSize || !currentURL
        || !matchesPendingURL(*currentURL))
        return std::nullopt;
    // Marks the frame as reported, so the file is handed out once per video configuration.
    // configuredVideo() opens the way for another.
    activeLoad_->videoProgress = VideoProgress::firstFrameReported;
    return activeLoad_->url;
}

bool MPVMediaLoadCoordinator::endCanFailPendingLoad(bool isError, bool isEOF, bool awaitingInitialPresentation) const
{
    // A stop or a replacement by the next "loadfile" never fails a load; an
    // error after the file loaded fails it only while its first picture is
    // still awaited.
    if (isError)
        return !activeLoad_ || activeLoad_->fileProgress == FileProgress::awaitingLoad || awaitingInitialPresentation;
    // Reaching the end of the file is a failure only if no picture was shown by then; otherwise it
    // is the normal end of playback.
    return isEOF && awaitingInitialPresentation;
}

std::optional<MPVMediaLoadCoordinator::URL> MPVMediaLoadCoordinator::failedPendingURL(
    std::int64_t playlistEntryID, bool isError, bool isEOF, bool awaitingInitialPresentation)
{
    std::optional<URL> endedURL;
    if (auto entry = playlistEntryURLs_.find(playlistEntryID); entry != playlistEntryURLs_.end()) {
        // The entry is removed whether or not its end fails the load, as an entry ends only once
        // and the map would otherwise keep growing.
        endedURL = std::move(entry->second);
        playlistEntryURLs_.erase(entry);
    }
    // The match with the pending file keeps the failure of an earlier file from failing the load
    // that replaced it, and refuses an error that arrives with no active load.
    if (!endedURL || !endCanFailPendingLoad(isError, isEOF, awaitingInitialPresentation) || !matchesPendingURL(*endedURL))
        return std::nullopt;
    activeLoad_.reset();
    return endedURL;
}

bool MPVMediaLoadCoordinator::finishDecoderRecoveryLoad()
{
    // Recovery moves from reload to acquisition to ordinary. This first move needs the file
    // loaded, so a call made too early leaves the stage as it was.
    if (!activeLoad_ || activeLoad_->purpose != Purpose::recoveryReload || activeLoad_->fileProgress != FileProgress::loaded)
        return false;
    activeLoad_->purpose = Purpose::recoveryAcquisition;
    return true;
}

bool MPVMediaLoadCoordinator::completeDecoderRecoveryAcquisition()
{
    if (!activeLoad_ || activeLoad_->purpose != Purpose::recoveryAcquisition)
        return false;
    activeLoad_->purpose = Purpose::ordinary;
    return true;
}

bool MPVMediaLoadCoordinator::beginPausedSeek()
{
    // One positioning seek per load: once pending or completed, the state returns to notSubmitted
    // only through a new begin(). The pause wish is read now, so a load resumed in the meantime
    // gets no seek.
    if (!activeLoad_ || !activeLoad_->requestedPaused || activeLoad_->pausedSeek != PausedSeekProgress::notSubmitted)
        return false;
    activeLoad_->pausedSeek = PausedSeekProgress::pending;
    return true;
}

void MPVMediaLoadCoordinator::completePausedSeek()
{
    // A completion without a pending seek is ignored, and so cannot use up the seek a load still
    // owes.
    if (activeLoad_ && activeLoad_->pausedSeek == PausedSeekProgress::pending)
        activeLoad_->pausedSeek = PausedSeekProgress::completed;
}

std::optional<MPVMediaLoadCoordinator::URL> MPVMediaLoadCoordinator::pendingURL() const
{
    if (!activeLoad_)
        return std::nullopt;
    return activeLoad_->url;
}

bool MPVMediaLoadCoordinator::requestedPaused() const
{
    return activeLoad_ && activeLoad_->requestedPaused;
}

bool MPVMediaLoadCoordinator::fileIsLoaded() const
{
    return activeLoad_ && activeLoad_->fileProgress == FileProgress::loaded;
}

bool MPVMediaLoadCoordinator::videoIsConfigured() const
{
    // Stays true after the first frame was reported; awaitsPreparedVideo() is the narrower
    // question.
    return activeLoad_ && activeLoad_->videoProgress != VideoProgress::awaitingConfiguration;
}

bool MPVMediaLoadCoordinator::awaitsPreparedVideo() const
{
    return activeLoad_ && activeLoad_->videoProgress == VideoProgress::awaitingFirstFrame;
}

bool MPVMediaLoadCoordinator::awaitingPausedSeek() const
{
    return activeLoad_ && activeLoad_->pausedSeek == PausedSeekProgress::pending;
}

bool MPVMediaLoadCoordinator::isRecoveringDecoder() const
{
    // Covers both recovery stages, reload and acquisition.
    return activeLoad_ && activeLoad_->purpose != Purpose::ordinary;
}

bool MPVMediaLoadCoordinator::decoderRecoveryIsReloading() const
{
    return activeLoad_ && activeLoad_->purpose == Purpose::recoveryReload;
}

bool MPVMediaLoadCoordinator::decoderRecoveryIsAcquiring() const
{
    return activeLoad_ && activeLoad_->purpose == Purpose::recoveryAcquisition;
}

bool MPVMediaLoadCoordinator::matchesPendingURL(const URL& url) const
{
    return activeLoad_ && urlsMatch(url, activeLoad_->url);
}

} // namespace orvan
