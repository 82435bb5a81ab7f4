/*
 * Tracks one media load from the request to its first picture and pairs the engine's start and end
 * events with the file they belong to. A file is queued under a load number, tied to a playlist
 * entry id by sentFile, moved to the started entries by startedFile and taken out by
 * failedPendingURL. Starts and ends that arrive before the id is known are parked and replayed by
 * sentFile. With no active load, the queries answer false or nothing.
 */
#include "Playback/Engine/Loading/MPVMediaLoadCoordinator.hpp"

#include <algorithm>

namespace orvan {

// Compares text only, without touching the disk: "/a/./b.mp4" matches "/a/c/../b.mp4", but a
// symbolic link does not match its target.
bool MPVMediaLoadCoordinator::urlsMatch(const URL& first, const URL& second)
{
    return first.lexically_normal() == second.lexically_normal();
}

MPVMediaLoadCoordinator::LoadNumber MPVMediaLoadCoordinator::begin(const URL& url, bool paused,
    std::uint64_t currentRenderSerial, bool recoveringDecoder)
{
    ActiveLoad load;
    load.url = url;
    load.purpose = recoveringDecoder ? Purpose::recoveryReload : Purpose::ordinary;
    load.requestedPaused = paused;
    load.frameReadiness.beginLoad(currentRenderSerial);
    // Replaces any earlier load together with its progress. The earlier load's queue entry stays,
    // so the answer to its "loadfile" can still be paired.
    activeLoad_ = std::move(load);
    const LoadNumber number = nextLoad_++;
    queuedURLs_.push_back({ url, number });
    return number;
}

void MPVMediaLoadCoordinator::unload()
{
    // nextLoad_ keeps counting: if it started over, a late answer to an unloaded load could find a
    // new load under the same number.
    activeLoad_.reset();
    queuedURLs_.clear();
    playlistEntryURLs_.clear();
    unclaimedEntries_.clear();
}

void MPVMediaLoadCoordinator::setRequestedPaused(bool paused)
{
    if (activeLoad_)
        activeLoad_->requestedPaused = paused;
}

// Example: load 3 is answered with entry 7 while starts of 5 and 7 are parked. 5 is dropped, 7 is
// claimed as load 3's start, and if 7 has already ended, that ending is judged at once.
std::optional<MPVMediaLoadCoordinator::URL> MPVMediaLoadCoordinator::sentFile(LoadNumber load,
    std::optional<std::int64_t> playlistEntryID)
{
    const auto queued = std::find_if(queuedURLs_.begin(), queuedURLs_.end(),
        [load](const QueuedLoad& entry) { return entry.number == load; });
    if (queued == queuedURLs_.end())
        return std::nullopt; // unloaded meanwhile, or replaced before it started
    if (!playlistEntryID) {
        queuedURLs_.erase(queued); // never sent: no start-file will come
        return std::nullopt;
    }
    queued->entryID = playlistEntryID;
    // The engine numbers its entries upwards: an unclaimed start of an
    // earlier entry belongs to a load nobody waits for.
    unclaimedEntries_.erase(unclaimedEntries_.begin(), unclaimedEntries_.lower_bound(*playlistEntryID));
    const auto unclaimed = unclaimedEntries_.find(*playlistEntryID);
    if (unclaimed == unclaimedEntries_.end())
        return std::nullopt;
    // The ending is copied and its parked entry erased before the replay. Otherwise
    // failedPendingURL would find the entry still parked and put off its verdict again.
    const auto ending = unclaimed->second;
    unclaimedEntries_.erase(unclaimed);
    startedFile(*playlistEntryID);
    if (!ending)
        return std::nullopt;
    return failedPendingURL(*playlistEntryID, ending->isError, ending->isEOF, ending->awaitingInitialPresentation);
}

void MPVMediaLoadCoordinator::startedFile(std::int64_t playlistEntryID)
{
    // Loads are paired with their entries by the id the engine answered
    // "loadfile" with, never by their order: a late start-file of a file
    // unloaded meanwhile would otherwise be taken for the next load's.
    const auto started = std::find_if(queuedURLs_.begin(), queuedURLs_.end(),
        [playlistEntryID](const QueuedLoad& load) { return load.entryID == playlistEntryID; });
    if (started == queuedURLs_.end()) {
        // The empty value means started but not ended. An entry parked earlier keeps the ending it
        // has.
        unclaimedEntries_.try_emplace(playlistEntryID);
        return;
    }
    // Of several "loadfile … replace" sent in quick succession the engine
    // starts only the last; the ones before it never start.
    playlistEntryURLs_.insert_or_assign(playlistEntryID, std::move(started->url));
    // The range includes the started load itself. With loads 1, 2 and 3 queued, a start of 2
    // removes 1 and 2 and leaves 3 waiting.
    queuedURLs_.erase(queuedURLs_.begin(), std::next(started));
}

bool MPVMediaLoadCoordinator::acceptedFileLoaded(const URL& url)
{
    // A match implies an active load, which makes the dereference after it valid. Only the first
    // report for a load answers true.
    if (!matchesPendingURL(url) || activeLoad_->fileProgress != FileProgress::awaitingLoad)
        return false;
    activeLoad_->fileProgress = FileProgress::loaded;
    return true;
}

bool MPVMediaLoadCoordinator::configuredVideo(const URL& url)
{
    // The file need not be reported loaded yet; takePreparedVideoURL waits for both, in either
    // order.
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

// Answers the file once per video configuration, when every condition holds at the same time. A
// call that comes too early changes nothing, so it can be repeated after each event.
std::optional<MPVMediaLoadCoordinator::URL> MPVMediaLoadCoordinator::takePreparedVideoURL(
    const std::optional<URL>& currentURL, bool mediaIsVideo, bool hasVideoSize)
{
    if (!activeLoad_ || activeLoad_->fileProgress != FileProgress::loaded
        || activeLoad_->videoProgress != VideoProgress::awaitingFirstFrame
        || !activeLoad_->frameReadiness.hasPreparedFrame() || !mediaIsVideo || !hasVideoSize || !currentURL
        || !matchesPendingURL(*currentURL))
        return std::nullopt;
    activeLoad_->videoProgress = VideoProgress::firstFrameReported;
    return activeLoad_->url;
}

bool MPVMediaLoadCoordinator::endCanFailPendingLoad(const Ending& ending) const
{
    // A stop or a replacement by the next "loadfile" never fails a load; an
    // error after the file loaded fails it only while its first picture is
    // still awaited.
    if (ending.isError)
        return !activeLoad_ || activeLoad_->fileProgress == FileProgress::awaitingLoad
            || ending.awaitingInitialPresentation;
    // An entry that ends as neither an error nor an end of file gets false here.
    return ending.isEOF && ending.awaitingInitialPresentation;
}

// For a parked entry only the first ending is kept. For a started one the file is taken out
// whatever the verdict, so a second end of the same entry finds nothing.
std::optional<MPVMediaLoadCoordinator::URL> MPVMediaLoadCoordinator::failedPendingURL(
    std::int64_t playlistEntryID, bool isError, bool isEOF, bool awaitingInitialPresentation)
{
    const Ending ending { isError, isEOF, awaitingInitialPresentation };
    if (auto unclaimed = unclaimedEntries_.find(playlistEntryID); unclaimed != unclaimedEntries_.end()) {
        // Judged once the "loadfile" answer tells whose entry it was.
        if (!unclaimed->second)
            unclaimed->second = ending;
        return std::nullopt;
    }
    std::optional<URL> endedURL;
    if (auto entry = playlistEntryURLs_.find(playlistEntryID); entry != playlistEntryURLs_.end()) {
        endedURL = std::move(entry->second);
        playlistEntryURLs_.erase(entry);
    }
    // The end of a replaced file whose path differs from the pending one leaves the new load
    // alone. The match also requires an active load, so an error after unload reports nothing.
    if (!endedURL || !endCanFailPendingLoad(ending) || !matchesPendingURL(*endedURL))
        return std::nullopt;
    activeLoad_.reset();
    return endedURL;
}

// Recovery moves from reload to acquisition here, and only once the file has loaded;
// completeDecoderRecoveryAcquisition then makes the load ordinary again. Calls out of that order
// answer false and change nothing.
bool MPVMediaLoadCoordinator::finishDecoderRecoveryLoad()
{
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

// Answers true at most once per load, since only a new begin restores notSubmitted.
bool MPVMediaLoadCoordinator::beginPausedSeek()
{
    if (!activeLoad_ || !activeLoad_->requestedPaused || activeLoad_->pausedSeek != PausedSeekProgress::notSubmitted)
        return false;
    activeLoad_->pausedSeek = PausedSeekProgress::pending;
    return true;
}

void MPVMediaLoadCoordinator::completePausedSeek()
{
    // A completion without a pending seek is ignored, so the load can still begin its one seek.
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
    // Stays true after the first frame is reported, unlike awaitsPreparedVideo.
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
