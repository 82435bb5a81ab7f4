// Opening and closing media in the real window controller, on a fake
// playback with recording coordinators and the real file resolver over
// files in a folder of the test's own: what an open hands on or refuses,
// the launch's return to the last session, the close and its empty window,
// the teardown, and the open file followed on disk.
#include "MainLoop.hpp"
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Files/LoadedMediaFilePresenter.hpp"
#include "Platform/Log.hpp"
#include "PlaybackWithViews.hpp"
#include "PolicyOverride.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "Window/Geometry/PlayerGeometryCoordinator.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "WithMediaReplacement.hpp"
#include "WithoutFileReadOverride.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvan {
namespace {

using test::Log;

// The members are declared in dependency order: the paths and the store are built from `folder`,
// and the controller's coordinators keep a reference to `recording`, so both must come before what
// uses them. A test calls make() before anything else, since show() and journal() use the
// controller without checking it.
class PlayerWindowOpening : public test::WithPolicy {
protected:
    PlayerWindowOpening()
    {
        // The sink is shared by the whole process and captures this fixture, so the destructor has
        // to take it out again. Lines are copied into `written`, because the view passed in is
        // only borrowed.
        orvan::Log::setSinkForTesting([this](std::string_view line) { written.emplace_back(line); });
        std::ofstream(a) << "a";
        std::ofstream(b) << "b";
    }
    // The order matters: the controller is told to terminate, then released, and only then is the
    // sink removed, so lines logged during the teardown still find `written` alive. The null check
    // covers a test that never called make(). A test that has already terminated the controller
    // gets a second call here.
    ~PlayerWindowOpening() override
    {
        if (controller)
            controller->prepareForTermination();
        controller.reset();
        orvan::Log::setSinkForTesting({});
    }

    // Presenter, services and coordinators all write into the same log, so a test can compare the
    // order of calls between them. The log and the fake's calls are emptied at the end;
    // `recording.made` keeps its counts.
    void make(PlayerCoordinatorFactory factory)
    {
        controller = PlayerWindowController::create({
            .playback = playback,
            .persistence = store,
            .openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording),
            .sleepPrevention = std::make_shared<test::RecordingSleepPrevention>(recording),
            .remoteCommands = std::make_shared<test::RecordingRemoteCommands>(recording),
            .coordinators = std::move(factory),
        });
        controller->setOnMenusNeedRevalidation([this] { recording.note("menus.revalidate"); });
        // What making the window did.
        recording.log.clear();
        playback->clearCalls();
    }
    void make() { make(test::recordingFactory(recording)); }
    // The file as the playback shows it, playing or paused.
    void show(const std::optional<std::filesystem::path>& file,
        UserFacingPlaybackState userFacing = UserFacingPlaybackState::playing, MediaKind kind = MediaKind::video)
    {
        // The fake and the controller are given the same state, so code that asks the playback and
        // code that relies on the state handed over agree. A test that wants them to differ
        // changes `playback->values` afterwards.
        const PlaybackState state { .url = file, .mediaKind = kind, .position = 2, .duration = 10 };
        playback->values.state = state;
        playback->values.userFacingPlaybackState = userFacing;
        controller->handleActivePlaybackState(state, false, true);
        // Emptying both logs last lets the next expectation compare a whole log with what one
        // action caused. `openBehaviors` is not emptied here, so a test that counts opens over
        // several rounds clears it itself.
        recording.log.clear();
        playback->clearCalls();
    }
    // Matches a whole entry, arguments included, at any place in the log. Use it where presence
    // counts; order needs a comparison of the log itself.
    bool logged(const std::string& entry) const
    {
        return std::find(recording.log.begin(), recording.log.end(), entry) != recording.log.end();
    }
    MediaChangeHistory& journal() const { return controller->history().journal(); }
    // Both switches are set: the policy makes the mode available and the store turns it on. Tests
    // call this late, after the session or list they want to see kept or emptied is in place.
    void enableStealthMode()
    {
        changePolicy([](auto& policy) { policy.experimental.stealthModeAvailable = true; });
        store->setStealthMode(true);
    }

    test::TemporaryFolder folder;
    const std::filesystem::path a = folder / "a.mp4";
    const std::filesystem::path b = folder / "b.mp4";
    std::shared_ptr<PersistenceStore> store = std::make_shared<PersistenceStore>(
        PersistenceStore::Storage { folder / "Orvan.conf", folder / "MediaStates" });
    std::shared_ptr<test::PlaybackWithViews> playback = std::make_shared<test::PlaybackWithViews>();
    test::Recording recording;
    // Declared after `recording`, `playback` and `store`, so it would also be destroyed before
    // them if the destructor did not reset it first.
    std::shared_ptr<PlayerWindowController> controller;
    std::vector<std::string> written;
};

// MARK: - Opening

TEST_F(PlayerWindowOpening, TheFilePlayingNowIsNotOpenedAgainByAnyPathButAPausedOneIsWithAnUndoStep)
{
    // Three spellings of one file are tried: the path itself, a symbolic link, and a detour
    // through `sub`, which must exist for ".." to lead anywhere. While a.mp4 plays, each one has
    // to be recognised as that file and ignored.
    make();
    std::filesystem::create_symlink(a, folder / "link.mp4");
    std::filesystem::create_directory(folder / "sub");
    for (const auto& path : { a, folder / "link.mp4", folder / "sub" / ".." / "a.mp4" }) {
        show(a);
        controller->open(path, false, false);
        EXPECT_EQ(recording.log, Log {}) << path << ": no load, no alert, no step";
        EXPECT_TRUE(recording.openBehaviors.empty()) << path;
    }
    // Only the user-facing state differs from the rounds above, and now the open goes through. The
    // link's name is passed in but a.mp4 is logged, so the path is resolved before it is handed
    // on.
    show(a, UserFacingPlaybackState::paused);
    controller->open(folder / "link.mp4", false, false);
    EXPECT_EQ(recording.log, (Log { "mediaReplacement.beginOpen a.mp4" })) << "the resolved file";
    ASSERT_EQ(recording.openBehaviors.size(), 1u);
    // A reference into the vector, good only while no further open is recorded, since a push could
    // move the elements.
    const MediaReplacementBehavior& behavior = recording.openBehaviors.back();
    ASSERT_TRUE(behavior.historyBefore);
    EXPECT_EQ(behavior.historyBefore->url, a) << "the undo step goes back to the file as it was";
    EXPECT_TRUE(behavior.recordsRecentDocument);
    EXPECT_TRUE(behavior.showsErrors);
    EXPECT_FALSE(behavior.historyNavigation);
}

TEST_F(PlayerWindowOpening, WhatDoesNotResolveGetsOneAlertNamingThePathPassedInAndChangesNothing)
{
    // Each case is refused for a different reason, and the alert has to name the path as it was
    // passed in. For the dangling link the entry starts with dangling.mp4, while the reason names
    // the missing target, gone.mp4.
    make();
    std::filesystem::create_directory(folder / "folder.mp4");
    std::filesystem::create_symlink(folder / "gone.mp4", folder / "dangling.mp4");
    const auto locked = folder / "locked.mp4";
    std::ofstream(locked) << "x";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // A process allowed to override file permissions, such as one run by root, could read
    // locked.mp4 in spite of its mode. The guard tells whether that ability is gone; if not, the
    // loop skips the locked case.
    const test::WithoutFileReadOverride asUser;
    const std::string unreadable = "The selected item is not a readable local file. ";
    const struct {
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        { folder / "folder.mp4", unreadable + "It is a folder." },
        { locked, unreadable + "You do not have permission to read it." },
        { folder / "missing.mp4", unreadable + "Nothing exists at this path." },
        { folder / "dangling.mp4",
            "The alias could not be resolved. Its target, “" + (folder / "gone.mp4").string() + "”, cannot be found." },
    };
    for (const auto& each : cases) {
        if (each.path == locked && !asUser)
            continue;
        // Each round starts with a.mp4 playing and an empty log, so the comparison below also
        // proves that there was one alert and nothing beside it.
        show(a);
        // Subtitles dropped with the file do not wait for the next one.
        recording.pendingDropSubtitleURLs = { folder / "a.srt" };
        controller->open(each.path, false, false);
        EXPECT_EQ(recording.log, (Log { "openError " + each.path.filename().string() + ": " + each.reason }));
        EXPECT_TRUE(recording.pendingDropSubtitleURLs.empty()) << each.path;
        EXPECT_EQ(playback->calls(), test::CallLog {}) << each.path;
        EXPECT_FALSE(controller->closedAfterFailedOpen()) << "the playing file stays";
    }
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);

    // The empty window on screen stays too; a window never shown (the
    // launch's own file) has nothing else to show and closes with the alert.
    show(std::nullopt);
    controller->open(folder / "missing.mp4", false, false);
    EXPECT_FALSE(controller->closedAfterFailedOpen()) << "the empty window stays";
    // The path and the empty window are the same as in the open before; only the two flags differ,
    // and with both set the failed open ends in a closed window.
    controller->open(folder / "missing.mp4", true, true);
    EXPECT_TRUE(controller->closedAfterFailedOpen()) << "the launch's own file";
}

TEST_F(PlayerWindowOpening, ASecondOpenDuringTheFirstKeepsTheFirstOnesUndoOrigin)
{
    // The real replacement coordinator is needed here. RecordingReplacement answers
    // historyOrigin() with the fallback it is given and never marks an open as pending by itself,
    // so with it the comparisons would say nothing.
    make(test::withMediaReplacement(test::recordingFactory(recording)));
    show(a);
    // Taken before the first open, this is the snapshot that both opens must keep as their origin.
    const MediaSnapshot shown = controller->history().currentSnapshot();
    controller->open(b, false, false);
    EXPECT_TRUE(controller->mediaReplacement().hasPendingMedia());
    // The empty snapshot is passed as the fallback, so getting `shown` back proves that the
    // coordinator holds an origin of its own.
    EXPECT_EQ(controller->mediaReplacement().historyOrigin(MediaSnapshot::empty), shown);
    // The file has to exist, or the second open would be refused as a missing path and never reach
    // the pending replacement.
    std::ofstream(folder / "c.mp4") << "c";
    controller->open(folder / "c.mp4", false, false);
    EXPECT_EQ(controller->mediaReplacement().historyOrigin(MediaSnapshot::empty), shown)
        << "not the half-finished replacement";
}

TEST_F(PlayerWindowOpening, InheritingTheOutgoingStateStartsPausedOnlyAfterAPausedFile)
{
    changePolicy([](auto& policy) { policy.playback.newMedia = NewMediaPlaybackPolicy::inheritOutgoingState; });
    make();
    // An `outgoing` of nullopt stands for the empty window. A tracking file counts as not paused,
    // so of the four rows only the paused file gives a paused target.
    const struct {
        std::optional<UserFacingPlaybackState> outgoing;
        bool paused;
    } cases[] = {
        { UserFacingPlaybackState::paused, true },
        { UserFacingPlaybackState::playing, false },
        { UserFacingPlaybackState::tracking, false },
        { std::nullopt, false },
    };
    for (const auto& each : cases) {
        // In the empty case the playback reports paused on purpose: with no file shown, that state
        // must not carry over to b.mp4.
        if (each.outgoing)
            show(a, *each.outgoing);
        else
            show(std::nullopt, UserFacingPlaybackState::paused);
        // show() leaves the recorded behaviors alone, so without this the count below would be 2
        // in the second round.
        recording.openBehaviors.clear();
        controller->open(b, false, false);
        ASSERT_EQ(recording.openBehaviors.size(), 1u);
        EXPECT_EQ(recording.openBehaviors.back().targetPaused, each.paused)
            << (each.outgoing ? name(*each.outgoing) : "empty");
    }
}

TEST_F(PlayerWindowOpening, TheHeightAVideoOpensAtComesFromTheLastVideoOrTheEmptyLaunchWindow)
{
    // The expectations build on one another: the same height of 420 is available throughout, and
    // the answer changes with the flag passed in, the cue, and the kind of file closed last.
    make();
    show(std::nullopt, UserFacingPlaybackState::paused);
    recording.currentReplacementVideoHeight = 420;
    EXPECT_EQ(controller->videoHeightReferenceForOpen(true), std::nullopt) << "natural size";
    EXPECT_EQ(controller->videoHeightReferenceForOpen(false), 420) << "the empty launch window's height";
    // With both values present the cue wins: 300 is returned although the window's height is still
    // 420. The reset below takes the cue out of the later steps.
    recording.videoHeightCue = 300;
    EXPECT_EQ(controller->videoHeightReferenceForOpen(false), 300) << "after a video, its cue";
    recording.videoHeightCue.reset();
    // After the sound file is closed there is no reference, although the geometry still answers
    // 420. RecordingGeometry keeps the audio-derived flag between calls, so the video closed next
    // shows that the flag is also taken back.
    show(a, UserFacingPlaybackState::playing, MediaKind::audio);
    controller->closeMedia(true, std::nullopt);
    EXPECT_EQ(controller->videoHeightReferenceForOpen(false), std::nullopt) << "after closing a sound file";
    show(a, UserFacingPlaybackState::playing, MediaKind::video);
    controller->closeMedia(true, std::nullopt);
    EXPECT_EQ(controller->videoHeightReferenceForOpen(false), 420) << "a closed video leaves the window's height";
}

// MARK: - The launch's restore

TEST_F(PlayerWindowOpening, TheLastSessionReopensPausedInItsFrameUnlessStealthOrGone)
{
    auto factory = test::recordingFactory(recording);
    // The real geometry coordinator replaces the recording one, because the frame that the restore
    // asks for is part of what is compared.
    factory.geometry = [](PlayerWindowController& player) { return std::make_unique<PlayerGeometryCoordinator>(player); };
    make(std::move(factory));
    const SavedMediaState state { .position = 4 };
    // The frame is stored as text, origin first and then size: "{{40, 50}, {320, 200}}" has to
    // come out as QRectF(40, 50, 320, 200).
    const auto save = [&](const std::filesystem::path& file, const std::string& frame) {
        store->setLastMediaSession(SavedMediaSession { .url = file, .mediaState = state, .windowFrame = frame });
    };

    save(a, "{{40, 50}, {320, 200}}");
    ASSERT_TRUE(controller->restoreLastSessionIfAvailable());
    ASSERT_EQ(recording.openBehaviors.size(), 1u);
    // Copied, not referenced, because later restores add to the vector and it is cleared further
    // down.
    const MediaReplacementBehavior restore = recording.openBehaviors.back();
    // The whole behavior is compared, so the fields not named here must still have their defaults;
    // a restore carrying an undo snapshot would fail.
    EXPECT_EQ(restore,
        (MediaReplacementBehavior { .targetMediaState = state,
            .targetPaused = true,
            .targetWindowFrame = QRectF(40, 50, 320, 200),
            .recordsRecentDocument = false,
            .showsErrors = false }));

    // RecordingReplacement loads nothing, so the window stays where it is between restores. A
    // frame without its height, or with a width that is not a number, falls back to this geometry,
    // and the restore still goes ahead.
    const QRectF current(controller->playerWindow().geometry());
    for (const std::string frame : { "{{40, 50}, {320}}", "{{40, 50}, {nan, 200}}", "" }) {
        save(a, frame);
        ASSERT_TRUE(controller->restoreLastSessionIfAvailable());
        EXPECT_EQ(recording.openBehaviors.back().targetWindowFrame, current) << '"' << frame << '"';
    }

    // Emptied once for both refusals below, so the last expectation covers the deleted file as
    // well as stealth mode.
    recording.openBehaviors.clear();
    recording.log.clear();
    save(folder / "deleted.mp4", "{{40, 50}, {320, 200}}");
    EXPECT_FALSE(controller->restoreLastSessionIfAvailable());
    EXPECT_EQ(store->lastMediaSession(), std::nullopt) << "the gone file's session is cleared";
    EXPECT_EQ(recording.log, Log {}) << "no alert";

    // The session has to be saved again, since the attempt with the deleted file cleared it. a.mp4
    // exists, which leaves stealth mode as the reason for the refusal.
    save(a, "{{40, 50}, {320, 200}}");
    enableStealthMode();
    EXPECT_FALSE(controller->restoreLastSessionIfAvailable());
    EXPECT_TRUE(store->lastMediaSession()) << "stealth mode keeps the session";
    EXPECT_TRUE(recording.openBehaviors.empty());
}

TEST_F(PlayerWindowOpening, AFailedOpenOfTheLaunchShapeClearsTheSessionWithoutAnAlert)
{
    make();
    // The saved session names a.mp4, which exists, while missing.mp4 is opened. The session is
    // therefore cleared because the open failed, not because its own file is gone.
    store->setLastMediaSession(SavedMediaSession { .url = a, .windowFrame = "{{40, 50}, {320, 200}}" });
    controller->open(folder / "missing.mp4", true, false,
        { .targetPaused = true, .recordsRecentDocument = false, .showsErrors = false }, false);
    EXPECT_EQ(store->lastMediaSession(), std::nullopt);
    EXPECT_EQ(recording.log, Log {});
    EXPECT_FALSE(controller->closedAfterFailedOpen()) << "the empty window stays";
}

// MARK: - Closing

TEST_F(PlayerWindowOpening, ClosingUnloadsInOrderRecordsTheStepAndLeavesTheEmptyWindow)
{
    make();
    store->setLastMediaSession(SavedMediaSession { .url = a, .windowFrame = "{{40, 50}, {320, 200}}" });
    show(a);
    // Following starts here so that there is a presenter for the close to drop.
    controller->trackLoadedMediaFile();
    // Without this switch the entries written through noteCancel() would be missing, among them
    // the first four of the list below.
    recording.recordsCancels = true;
    controller->closeMedia(true, std::nullopt);
    // The unload's cancels and saves, in the order that keeps each one's work.
    const Log unload { "videoClicks.cancel", "automatedDiagnostics.cancel", "frameExport.cancel", "gestures.cancel",
        "navigation.cancelKeyboardNavigation", "mediaReplacement.cancelDragCandidate", "projection.stop 1", "presentation.resetForMediaUnload",
        "volume.cancelAndHide", "mediaReplacement.prepareForUnload", "sessionPersistence.saveCurrentMediaState" };
    // Guards the iterator arithmetic on the next line, which would run past the end of a shorter
    // log.
    ASSERT_GE(recording.log.size(), unload.size());
    EXPECT_EQ(Log(recording.log.begin(), recording.log.begin() + static_cast<std::ptrdiff_t>(unload.size())), unload);
    EXPECT_EQ(controller->loadedMediaFilePresenter(), nullptr) << "the file is not followed any more";
    EXPECT_EQ(playback->calls(), test::CallLog { "unload()" });
    // For these only presence is checked, so their order among themselves is free; the cursor's
    // entry must also be the last of all.
    for (const auto* entry : { "trackSelection.clearPendingSelection", "geometry.setReplacementVideoHeight none",
             "presentation.finishMediaTransition", "presentation.forceWindowedAfterMediaClose",
             "frameExport.setDirectoryURL none", "menus.revalidate", "presentation.showCursor" })
        EXPECT_TRUE(logged(entry)) << entry;
    EXPECT_EQ(recording.log.back(), "presentation.showCursor");
    EXPECT_EQ(controller->playerWindow().windowTitle(), "Orvan");
    EXPECT_EQ(store->lastMediaSession(), std::nullopt);
    // The one step is the close itself, and undoing it leads back to a.mp4.
    ASSERT_EQ(journal().entryCount(), 1u);
    EXPECT_EQ(journal().undoActionName(), "Close Media");
    EXPECT_EQ(journal().undoDestination()->snapshot()->url, a);
}

TEST_F(PlayerWindowOpening, ClosingTheEmptyWindowDoesNothingAtAllAndAnOpenInFlightLeavesNoStep)
{
    make();
    // One recorded step puts the index at 1. If the close acted on undo(0), the index would move
    // to 0, so a 1 afterwards proves that it returned early.
    journal().record("Open Media", MediaSnapshot::empty, { .url = a });
    controller->closeMedia(true, MediaHistoryNavigation::undo(0));
    EXPECT_EQ(recording.log, Log {});
    EXPECT_EQ(journal().index(), 1u) << "not even the index moves";
    EXPECT_EQ(playback->calls(), test::CallLog {});

    // No file is shown, but an open is under way, and that is enough for the close to run. The
    // journal keeps its single entry from above.
    recording.hasPendingMedia = true;
    controller->closeMedia(true, std::nullopt);
    EXPECT_TRUE(logged("mediaReplacement.prepareForUnload")) << "the open is cancelled";
    EXPECT_EQ(journal().entryCount(), 1u) << "no step: nothing was shown";
}

TEST_F(PlayerWindowOpening, AHistoryStepsCloseSetsTheIndexAndStealthEmptiesTheJournal)
{
    make();
    show(a);
    journal().record("Open Media", MediaSnapshot::empty, { .url = a });
    journal().record("Open Media", { .url = a }, { .url = b });
    // The close belongs to a step back to index 1, so the index is set and both entries stay;
    // recording a new step here would damage the history being walked.
    controller->closeMedia(false, MediaHistoryNavigation::undo(1));
    EXPECT_EQ(journal().entryCount(), 2u) << "the history's own close records nothing";
    EXPECT_EQ(journal().index(), 1u);

    // A file must be shown again, because closing an empty window does nothing and the journal
    // would stay as it was.
    show(b);
    enableStealthMode();
    controller->closeMedia(true, std::nullopt);
    EXPECT_EQ(journal().entryCount(), 0u);
    EXPECT_EQ(journal().index(), 0u);
}

TEST_F(PlayerWindowOpening, ClosingInPresentationModeReturnsToTheWindowedFrame)
{
    make();
    show(a);
    const QRect windowed(60, 70, 480, 270);
    // This one value makes RecordingGeometry report presentation mode and also gives the frame to
    // return to.
    recording.presentationWindowedFrame = QRectF(windowed);
    // The presentation's entry is written through noteCancel(), so logged() would not find it
    // without this.
    recording.recordsCancels = true;
    controller->closeMedia(true, std::nullopt);
    EXPECT_TRUE(logged("presentation.forceWindowedAfterMediaClose"));
    EXPECT_EQ(controller->playerWindow().geometry(), windowed);
}

// MARK: - Termination

TEST_F(PlayerWindowOpening, QuittingFromTheEmptyWindowStillSavesShutsDownAndReleases)
{
    make();
    controller->prepareForTermination();
    EXPECT_EQ(recording.log.front(), "sessionPersistence.saveAll");
    EXPECT_EQ(playback->calls(), test::CallLog { "shutdown()" });
    // Only the last two entries are fixed here: sleep prevention is let go before the remote
    // commands shut down.
    const Log tail(recording.log.end() - 2, recording.log.end());
    EXPECT_EQ(tail, (Log { "sleepPrevention.setActive 0", "remoteCommands.shutdown" }));
    // A repeated call must not shut the playback down again. The fixture's destructor relies on
    // this too, as it makes a third call.
    controller->prepareForTermination();
    EXPECT_EQ(playback->calls(), test::CallLog { "shutdown()" }) << "once";
}

// MARK: - Following the open file

class FollowingTheOpenFile : public PlayerWindowOpening {
protected:
    // The file is listed as recent, recorded as a step from the empty snapshot and shown before
    // tracking starts. Everything a move has to rewrite is then in place, and show() has emptied
    // the log of the setup.
    void follow()
    {
        make();
        store->noteRecentDocument(a);
        journal().record("Open Media", MediaSnapshot::empty, { .url = a });
        show(a);
        controller->trackLoadedMediaFile();
    }
    // Runs until the move has been taken or the time is up.
    bool renamed(const std::filesystem::path& to)
    {
        // A real rename on disk, so the report comes through the actual file following. The title
        // is the sign that it arrived, and the time limit turns a lost report into a failure
        // instead of a hang.
        std::filesystem::rename(a, to);
        return test::runMainUntil([&] { return controller->playerWindow().windowTitle().toStdString() == to.filename(); }, 5);
    }
};

TEST_F(FollowingTheOpenFile, AMoveRewritesEverythingThatNamesTheFileInOrderWithoutAReload)
{
    follow();
    const auto moved = folder / "moved.mp4";
    ASSERT_TRUE(renamed(moved));
    // A single relocation and no unload or load: playback carries on while its path is exchanged.
    EXPECT_EQ(playback->calls(), (test::CallLog { "relocateMedia(from: " + a.string() + ", to: " + moved.string() + ")" }));
    EXPECT_EQ(recording.log,
        (Log { "mediaReplacement.relocateHistoryReferences moved.mp4", "presentation.playbackIdentityChanged",
            "presentation.applyPureWhiteWindowTitle", "remoteCommands.update playing",
            "sessionPersistence.saveCurrentMediaState", "sessionPersistence.saveLastSession", "menus.revalidate" }));
    EXPECT_EQ(journal().undoDestination()->snapshot(), MediaSnapshot::empty);
    EXPECT_EQ(journal().redoDestination(), std::nullopt);
    // The index stands after the only entry, so the file lies on the undo side and nothing can be
    // redone. Completing undo(0) moves the index to 0, which makes the file's snapshot readable as
    // the redo destination.
    journal().complete(MediaHistoryNavigation::undo(0));
    EXPECT_EQ(journal().redoDestination()->snapshot()->url, moved) << "the journal follows";
    EXPECT_EQ(controller->controlsView().playbackState().url, moved);
    EXPECT_EQ(controller->playerWindow().windowFilePath().toStdString(), moved.string());
    EXPECT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { moved });
}

TEST_F(FollowingTheOpenFile, InStealthModeTheRecentListIsLeftAlone)
{
    follow();
    // The list is left holding only b.mp4, so an entry added for the moved file would show.
    store->clearRecentDocuments();
    store->noteRecentDocument(b);
    enableStealthMode();
    std::filesystem::rename(a, folder / "secret.mp4");
    // The menus' entry ends the sequence of a move, as the test above fixes it, so the steps
    // before it have run once it appears.
    ASSERT_TRUE(test::runMainUntil([&] { return logged("menus.revalidate"); }, 5));
    EXPECT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { b });
    EXPECT_TRUE(logged("sessionPersistence.saveLastSession")) << "which removes the session in stealth mode";
    EXPECT_EQ(playback->state().url, folder / "secret.mp4");
}

TEST_F(FollowingTheOpenFile, ReportsThatDoNotApplyAreDropped)
{
    follow();
    const auto presenter = controller->loadedMediaFilePresenter();
    ASSERT_NE(presenter, nullptr);
    // Not a file's place, then the playback showing another file.
    presenter->presentedItemDidMove("relative.mp4");
    // Reports are taken up when posted events are delivered, so each one needs this before its
    // effect, or the lack of it, can be checked.
    QCoreApplication::sendPostedEvents();
    presenter->presentedItemDidMove(folder / "elsewhere.mp4");
    // Changed after the report and before its delivery: whether the playback still shows the file
    // must be checked when the report is handled, not when it is made.
    playback->values.state.url = b;
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(recording.log, Log {});
    EXPECT_EQ(store->recentDocumentURLs(), std::vector<std::filesystem::path> { a });

    // A report for a presenter that is no longer the window's.
    playback->values.state.url = a;
    // Tracking again gives the window a new presenter, while the local pointer keeps the old one
    // alive to send its late report.
    controller->trackLoadedMediaFile();
    presenter->presentedItemDidMove(folder / "late.mp4");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(recording.log, Log {});

    // One for a playback that has been replaced since the tracking began.
    const auto current = controller->loadedMediaFilePresenter();
    const auto replacing = std::make_shared<test::PlaybackWithViews>();
    // The new playback shows the same file, so the path alone cannot tell the report is stale;
    // only the exchanged playback can.
    replacing->values.state.url = a;
    controller->setPlayback(replacing);
    current->presentedItemDidMove(folder / "retired.mp4");
    QCoreApplication::sendPostedEvents();
    // The fixture's own playback goes back in before the checks, so the destructor ends with the
    // one the window was made with.
    controller->setPlayback(playback);
    EXPECT_EQ(recording.log, Log {});
    EXPECT_EQ(replacing->calls(), test::CallLog {});
}

TEST_F(FollowingTheOpenFile, ADeletedFileIsNotFollowedAndNoticedOnce)
{
    follow();
    written.clear();
    // The engine's hold on the file, which keeps reporting changes to it.
    const int held = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    // An open descriptor keeps the file's data alive after its name is removed, so changes to it
    // can still be reported.
    ASSERT_GE(held, 0);
    std::filesystem::remove(a);
    ASSERT_TRUE(test::runMainUntil([&] { return !written.empty(); }, 5));
    // The mode is changed through the descriptor, as the path is gone. The two modes differ, so
    // the second call surely changes something.
    ASSERT_EQ(::fchmod(held, 0600), 0);
    ASSERT_EQ(::fchmod(held, 0644), 0);
    // The changes' events are read on the next turns.
    for (int turn = 0; turn < 5; ++turn) {
        // There is no condition to wait for when nothing should happen, so a fixed number of turns
        // gives late events the chance to be read and then delivered.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    ::close(held);
    EXPECT_EQ(written.size(), 1u);
    EXPECT_NE(written.front().find("was deleted"), std::string::npos) << written.front();
    EXPECT_EQ(recording.log, Log {});
    EXPECT_EQ(controller->playerWindow().windowTitle(), "a.mp4");
    EXPECT_EQ(playback->calls(), test::CallLog {});
}

TEST_F(FollowingTheOpenFile, AfterTheCloseARenameChangesNothing)
{
    follow();
    controller->closeMedia(true, std::nullopt);
    // The close has written its own entries, which must go before the log can show that the rename
    // added none.
    recording.log.clear();
    EXPECT_EQ(controller->loadedMediaFilePresenter(), nullptr);
    std::filesystem::rename(a, folder / "after.mp4");
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(recording.log, Log {});
    EXPECT_EQ(controller->playerWindow().windowTitle(), "Orvan");
}

} // namespace
} // namespace orvan
