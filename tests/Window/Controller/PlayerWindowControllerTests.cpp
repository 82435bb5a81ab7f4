// The player window controller on Qt's offscreen platform, on a fake
// playback with recording coordinators: what a fresh controller is, how its
// coordinators are made, and the order in which a published state fans out.
#include "Diagnostics/Overlay/DiagnosticsDisplayView.hpp"
#include "FakePlaybackControlling.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "PlaybackWithViews.hpp"
#include "PolicyOverride.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "TraceCapture.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/HUD/StatusDisplayView.hpp"
#include "Window/Views/PrivacyShutterView.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

using test::Log;

using test::PlaybackWithViews;

// The coordinators come from recordingFactory and write into one Recording, so a single log shows
// the order of their calls. The playback, the store and the remote commands stay in the fixture
// for a test to set or call directly.
class PlayerWindowControllerTest : public test::WithPolicy {
protected:
    // May be called again within a test. The store is built once and kept, so a second controller
    // finds what was stored under the first. The playback is whichever the fixture holds then, and
    // the new controller is complete before the old one is let go.
    void make()
    {
        if (!store)
            store = std::make_shared<PersistenceStore>(
                PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        controller = PlayerWindowController::create({
            .playback = playback,
            .persistence = store,
            .openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording),
            .sleepPrevention = std::make_shared<test::RecordingSleepPrevention>(recording),
            .remoteCommands = remote,
            .coordinators = test::recordingFactory(recording),
        });
    }
    // A loaded video or sound state of a file.
    static PlaybackState loaded(const std::string& name, MediaKind kind = MediaKind::video)
    {
        PlaybackState state;
        state.url = "/media/" + name;
        state.mediaKind = kind;
        state.duration = 10;
        state.position = 2;
        return state;
    }
    // Publishes a state as the playback's own, the way media replacement hands it on.
    void publish(const PlaybackState& state)
    {
        // Set before the call, so code that reads the playback's state meanwhile finds the same
        // one it is being handed.
        playback->values.state = state;
        controller->handleActivePlaybackState(state, false, true);
    }
    // The log from the first entry that starts with the prefix.
    Log logged(const std::string& prefix = {}) const
    {
        // Picks the entries that begin with the prefix, in log order, and leaves out the rest even
        // where they lie between two picked ones. Comparisons of the full order use recording.log
        // itself.
        Log selected;
        for (const auto& entry : recording.log)
            if (entry.rfind(prefix, 0) == 0)
                selected.push_back(entry);
        return selected;
    }

    test::TemporaryFolder folder;
    std::shared_ptr<PersistenceStore> store;
    std::shared_ptr<PlaybackWithViews> playback = std::make_shared<PlaybackWithViews>();
    // Declared before the remote commands, whose initializer takes it, and before the controller.
    // Members go in reverse order, so the log is still there while the controller and its
    // coordinators are destroyed.
    test::Recording recording;
    std::shared_ptr<test::RecordingRemoteCommands> remote = std::make_shared<test::RecordingRemoteCommands>(recording);
    std::shared_ptr<PlayerWindowController> controller;
};

TEST_F(PlayerWindowControllerTest, AFreshControllerIsAHiddenCentredEmptyWindowWithItsViewsAtRest)
{
    make();
    const PlayerWindow& window = controller->playerWindow();
    EXPECT_EQ(window.size(), QSize(960, 540));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_EQ(window.windowTitle().toStdString(), "Orvan");
    EXPECT_TRUE(window.windowFilePath().isEmpty());
    EXPECT_TRUE(controller->isColorProfileApplied());
    EXPECT_FALSE(controller->privacyShutterIsActive());

    // The strip at the bottom, hidden, with a transparent status line over it.
    const ControlsView& strip = controller->controlsView();
    // The bottom 60 of 540 rows begin at 480. The status line is compared with the strip itself,
    // so the two must move together.
    EXPECT_EQ(strip.geometry(), QRect(0, 540 - 60, 960, 60));
    EXPECT_FALSE(strip.isVisuallyShown());
    EXPECT_EQ(controller->statusDisplayView().geometry(), strip.geometry());
    EXPECT_EQ(controller->statusDisplayView().opacity(), 0);
    EXPECT_TRUE(controller->volumeCoordinator().mainIndicatorView().isHidden());
    EXPECT_TRUE(controller->volumeCoordinator().projectionIndicatorView().isHidden());
    EXPECT_TRUE(controller->diagnosticsDisplayView().isHidden());
    // The video at the bottom of the root view, under the shutter and the strip.
    EXPECT_EQ(playback->videoView()->parentWidget(), &controller->rootView());
    // Qt stacks siblings in the order of children(), lowest first, so index 0 puts the video
    // beneath the other views.
    EXPECT_EQ(controller->rootView().children().indexOf(playback->videoView()), 0);
    EXPECT_EQ(playback->videoView()->geometry(), controller->rootView().rect());

    // Wired once: the playback's callbacks, its renderer, colour, volume.
    EXPECT_EQ(logged("mediaReplacement."), (Log { "mediaReplacement.configureCallbacks" }));
    const auto& calls = playback->calls();
    for (const char* call : { "activateVideoRenderer()", "setColorProfileEnabled(true)", "setVolume(100)", "setMuted(false)" })
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    EXPECT_EQ(logged("sessionPersistence."), (Log { "sessionPersistence.startCheckpointing" }));
}

TEST_F(PlayerWindowControllerTest, EachCoordinatorIsMadeOnceOnItsFirstRead)
{
    make();
    // What construction reads is made then; nothing else is.
    for (const char* unread : { "history", "gestures", "frameExport", "speechAnalysis", "trackSelection", "videoClicks" })
        EXPECT_EQ(recording.made[unread], 0) << unread;
    // The first pass makes what construction left out. A getter that built its coordinator anew
    // would raise a count to 2 in the second.
    for (int pass = 0; pass < 2; ++pass) {
        controller->geometry();
        controller->presentation();
        controller->volumeCoordinator();
        controller->projectionCoordinator();
        controller->videoClicks();
        controller->navigation();
        controller->sessionPersistence();
        controller->history();
        controller->mediaReplacement();
        controller->gestures();
        controller->frameExportCoordinator();
        controller->speechAnalysisCoordinator();
        controller->automatedPlaybackDiagnosticsCoordinator();
        controller->trackSelection();
    }
    // operator[] inserts what it looks up, so the loop above has already put its six names here
    // with count 0. The size is still 14, one for each getter, and a name that no getter makes
    // would fail as a zero below.
    EXPECT_EQ(recording.made.size(), 14u);
    for (const auto& [name, count] : recording.made)
        EXPECT_EQ(count, 1) << name;
}

TEST_F(PlayerWindowControllerTest, TheVolumeAndTrackClosuresActOnWhicheverPlaybackIsActive)
{
    make();
    // The track selection is not made during construction, and its connections arrive when it is,
    // so it has to be read once before they are called.
    controller->trackSelection();
    EXPECT_EQ(recording.volumeConnections.playback(), playback);
    EXPECT_EQ(recording.trackConnections.playback(), playback);
    const auto replacement = std::make_shared<test::FakePlaybackControlling>();
    // The closures look the playback up at each call; one that had captured the first playback
    // would still return it after this.
    controller->setPlayback(replacement);
    EXPECT_EQ(recording.volumeConnections.playback(), replacement);
    EXPECT_EQ(recording.trackConnections.playback(), replacement);
    EXPECT_EQ(recording.made["volume"], 1);
    EXPECT_EQ(recording.made["trackSelection"], 1);

    // Indicators may show only outside a media transition.
    EXPECT_TRUE(recording.volumeConnections.allowsIndicatorPresentation());
    EXPECT_FALSE(recording.volumeConnections.mediaIsTransitioning());
    recording.isTransitioning = true;
    EXPECT_FALSE(recording.volumeConnections.allowsIndicatorPresentation());
    // Gone, the window answers neutrally: no playback, and always transitioning.
    controller->prepareForTermination();
    // The copies are called after the controller is gone, so they must not own it: a strong
    // reference in one of them would keep the playback non-null. The test still holds the
    // replacement itself.
    const auto connections = recording.volumeConnections;
    controller.reset();
    EXPECT_EQ(connections.playback(), nullptr);
    EXPECT_TRUE(connections.mediaIsTransitioning());
    EXPECT_FALSE(connections.allowsIndicatorPresentation());
}

TEST_F(PlayerWindowControllerTest, ChoosingTheSelectedVideoTrackDoesNothingAndAnotherSeeksInPlace)
{
    make();
    PlaybackState state = loaded("two-tracks.mkv");
    state.position = 4;
    state.selectedVideoTrackID = 1;
    // Set on the playback without publish(). The selection takes the current track and the
    // position 4 from there.
    playback->values.state = state;
    recording.log.clear();
    controller->selectVideoTrackPreservingPresentation(1);
    EXPECT_EQ(recording.log, Log {});
    controller->selectVideoTrackPreservingPresentation(2);
    // The new track and the old position travel in one seek, marked history=0, and the replacement
    // height has to be set before it.
    EXPECT_EQ(recording.log, (Log { "geometry.setReplacementVideoHeight 360", "navigation.seek 4 history=0 track=2" }));
}

TEST_F(PlayerWindowControllerTest, AStateFansOutInOrderAndOnlyANewFileCountsAsAMediaChange)
{
    make();
    recording.log.clear();
    publish(loaded("clip.mp4"));
    // The whole log is compared, so this list fixes both the order and the number of the calls.
    // videoClicks.reconcile belongs in it twice, once on each side of the navigation's own
    // reconciling.
    const Log first {
        "videoClicks.reconcile",
        "navigation.reconcilePlaybackState",
        "videoClicks.reconcile",
        "remoteCommands.update paused",
        "navigation.mediaChanged",
        "volume.observe",
        "presentation.playbackIdentityChanged",
        "presentation.controlsPlaybackStateChanged mediaChanged=1",
        "geometry.updateForPlaybackState requested=1",
        "trackSelection.applyPendingSelection",
        "presentation.applyPureWhiteWindowTitle",
    };
    EXPECT_EQ(recording.log, first);
    EXPECT_EQ(controller->playerWindow().windowTitle().toStdString(), "clip.mp4");
    EXPECT_EQ(controller->playerWindow().windowFilePath().toStdString(), "/media/clip.mp4");
    EXPECT_TRUE(playback->videoView()->isVisibleTo(&controller->rootView()));
    EXPECT_EQ(controller->controlsView().playbackState().url, std::filesystem::path("/media/clip.mp4"));

    // The same file again: no media change.
    recording.log.clear();
    publish(loaded("clip.mp4"));
    // Derived from the first list, so the two can differ in only two places: the navigation's
    // mediaChanged falls away, leaving ten of eleven entries, and the controls' flag turns to 0.
    // Both lookups rely on the entry being there, as erase() must not get end().
    Log repeated = first;
    repeated.erase(std::find(repeated.begin(), repeated.end(), "navigation.mediaChanged"));
    *std::find(repeated.begin(), repeated.end(), "presentation.controlsPlaybackStateChanged mediaChanged=1")
        = "presentation.controlsPlaybackStateChanged mediaChanged=0";
    EXPECT_EQ(recording.log, repeated);

    // No file after one: a change, "Orvan", no represented file, no video.
    recording.log.clear();
    publish(PlaybackState {});
    EXPECT_EQ(logged("navigation.mediaChanged").size(), 1u);
    EXPECT_EQ(controller->playerWindow().windowTitle().toStdString(), "Orvan");
    EXPECT_TRUE(controller->playerWindow().windowFilePath().isEmpty());
    EXPECT_FALSE(playback->videoView()->isVisibleTo(&controller->rootView()));
}

TEST_F(PlayerWindowControllerTest, SoundAloneStopsTheProjectionAndHidesTheVideo)
{
    make();
    recording.log.clear();
    publish(loaded("tone.m4a", MediaKind::audio));
    EXPECT_EQ(logged("projection."), (Log { "projection.stop 1" }));
    EXPECT_FALSE(playback->videoView()->isVisibleTo(&controller->rootView()));
    EXPECT_EQ(controller->playerWindow().windowTitle().toStdString(), "tone.m4a");
}

TEST_F(PlayerWindowControllerTest, AVideoTrackSwitchKeepsTheWindowsSize)
{
    make();
    playback->values.isPreparingVideoTrack = true;
    recording.log.clear();
    publish(loaded("clip.mp4"));
    EXPECT_EQ(logged("geometry."), Log {});
    playback->values.isPreparingVideoTrack = false;
    // The same file again is no media change, yet the geometry is updated. The log was not cleared
    // in between, so its one entry also shows that the first publish left none.
    publish(loaded("clip.mp4"));
    EXPECT_EQ(logged("geometry."), (Log { "geometry.updateForPlaybackState requested=1" }));
}

TEST_F(PlayerWindowControllerTest, TheVolumeIsStoredClampedAndOnlyWhenItChanges)
{
    make();
    // Volumes are kept within 0 to 100. In turn the store holds 100 after 150, 0 after 0, still 0
    // after -3, and 40 after 40.
    for (const auto& [published, stored] : { std::pair { 150.0, 100.0 }, { 0.0, 0.0 }, { -3.0, 0.0 }, { 40.0, 40.0 } }) {
        PlaybackState state = loaded("clip.mp4");
        state.volume = published;
        publish(state);
        EXPECT_EQ(store->volume(), stored) << published;
    }
    // A state with volume 0 leaves the last audible volume.
    EXPECT_EQ(controller->volumeCoordinator().lastNonzeroVolume(), 40);
}

TEST_F(PlayerWindowControllerTest, AnUnchangedUserFacingStateRecordsNothingYetRefreshesRemoteCommandsAndMenus)
{
    make();
    int revalidations = 0;
    controller->setOnMenusNeedRevalidation([&] { ++revalidations; });
    test::TraceCapture trace;
    recording.log.clear();
    // A fresh controller is already paused, which makes this the unchanged case; the three calls
    // further down are real changes.
    controller->applyUserFacingPlaybackState(UserFacingPlaybackState::paused);
    EXPECT_EQ(logged("sleepPrevention."), Log {});
    EXPECT_EQ(logged("remoteCommands."), (Log { "remoteCommands.update paused" }));
    EXPECT_EQ(revalidations, 1);

    controller->applyUserFacingPlaybackState(UserFacingPlaybackState::playing);
    controller->applyUserFacingPlaybackState(UserFacingPlaybackState::tracking);
    controller->applyUserFacingPlaybackState(UserFacingPlaybackState::paused);
    // Playing and tracking both ask for sleep prevention, so going from one to the other sends 1
    // again; paused sends 0.
    EXPECT_EQ(logged("sleepPrevention."), (Log { "sleepPrevention.setActive 1", "sleepPrevention.setActive 1", "sleepPrevention.setActive 0" }));
    // Four calls give four revalidations, the unchanged one included, while the trace below holds
    // only the three changes.
    EXPECT_EQ(revalidations, 4);
    const auto records = trace.stop({ "intent.userFacingPlaybackChanged" });
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].payload.at("old"), PlaybackTraceValue("paused"));
    EXPECT_EQ(records[0].payload.at("new"), PlaybackTraceValue("playing"));
    EXPECT_EQ(records[2].payload.at("new"), PlaybackTraceValue("paused"));
}

TEST_F(PlayerWindowControllerTest, TheOverlayShowsOnlyWithThePolicyYetAlwaysHasTheLatestSnapshot)
{
    make();
    playback->values.diagnosticsSnapshot.presentedPosition = 2.5;
    publish(loaded("clip.mp4"));
    const DiagnosticsDisplayView& overlay = controller->diagnosticsDisplayView();
    EXPECT_TRUE(overlay.isHidden());
    EXPECT_EQ(overlay.text().toStdString(), playback->values.diagnosticsSnapshot.displayText());
    changePolicy([](auto& policy) { policy.experimental.diagnosticsDisplay = true; });
    // Publishing the same file is enough for the overlay to appear; it does not take a media
    // change.
    publish(loaded("clip.mp4"));
    EXPECT_FALSE(overlay.isHidden());
    EXPECT_EQ(overlay.pos(), QPoint(0, 0)) << "pinned to the top left";
}

TEST_F(PlayerWindowControllerTest, TheStripStartsWithTheStoredTimeChoiceAndAClickStoresTheOther)
{
    make();
    // Stored while the first controller runs. The second, made on the same store, has to read
    // them, and its strip is fetched only after that make().
    store->setShowsTotalTime(true);
    store->setShowsTimeScale(false);
    controller->prepareForTermination();
    make();
    ControlsView& strip = controller->controlsView();
    EXPECT_TRUE(strip.showsTotalTime());
    EXPECT_FALSE(strip.showsTimeScale());
    strip.onToggleTotalTime();
    EXPECT_FALSE(strip.showsTotalTime());
    EXPECT_FALSE(store->showsTotalTime());
}

// Stealth mode covers a paused file when the player loses focus; each of
// its conditions failing on its own leaves everything as it was.
TEST_F(PlayerWindowControllerTest, ThePrivacyShutterEngagesOnlyWhenEveryConditionHolds)
{
    // The defaults are the values that engage the shutter, so a row only has to turn one over.
    // Fields are set by position; a new condition put between them would shift the rows.
    struct Case {
        const char* failing;
        bool policy = true;
        bool userChoice = true;
        bool focused = false;
        bool media = true;
        bool paused = true;
    };
    // A row repeats the defaults up to the field it changes: "media" restates policy, choice and
    // focus and then sets media to false.
    const Case cases[] = {
        { "none" },
        { "policy", false },
        { "user's choice", true, false },
        { "focus", true, true, true },
        { "media", true, true, false, false },
        { "paused", true, true, false, true, false },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.failing);
        changePolicy([&](auto& policy) { policy.experimental.stealthModeAvailable = each.policy; });
        // The playback and the records are new for each row, but the store and the policy carry
        // over, so both are set again in each round.
        playback = std::make_shared<PlaybackWithViews>();
        recording.log.clear();
        recording.made.clear();
        make();
        store->setStealthMode(each.userChoice);
        // Both focus reports come first, so that the loss below is a real change from focused to
        // not focused.
        controller->applicationFocusChanged(true);
        controller->windowKeyChanged(true);
        playback->values.userFacingPlaybackState
            = each.paused ? UserFacingPlaybackState::paused : UserFacingPlaybackState::playing;
        publish(each.media ? loaded("clip.mp4") : PlaybackState {});
        // Only the window's loss is reported while the application stays focused, and that is
        // enough to engage the shutter.
        if (!each.focused)
            controller->windowKeyChanged(false);
        // As a successful open and the stealth switch ask too.
        controller->engagePrivacyShutterIfNeeded();
        const bool engaged = std::string(each.failing) == "none";
        EXPECT_EQ(controller->privacyShutterIsActive(), engaged);
        EXPECT_EQ(controller->privacyShutterView().alpha(), engaged ? 1 : 0);
        if (each.media) {
            EXPECT_EQ(controller->playerWindow().windowTitle().toStdString(),
                engaged ? "Orvan (Stealth Mode)" : "clip.mp4");
        }
        // The path is empty for either of two reasons: the shutter covers it, or there is no file
        // to name.
        EXPECT_EQ(controller->playerWindow().windowFilePath().isEmpty(), engaged || !each.media);
    }
}

TEST_F(PlayerWindowControllerTest, AnEngagedShutterStaysThroughRegainedFocusUntilTheNextPlay)
{
    changePolicy([](auto& policy) { policy.experimental.stealthModeAvailable = true; });
    make();
    store->setStealthMode(true);
    publish(loaded("clip.mp4"));
    // No focus was reported to this controller before; the application's loss alone engages the
    // shutter over the paused file.
    controller->applicationFocusChanged(false);
    ASSERT_TRUE(controller->privacyShutterIsActive());
    // The focus coming back in full and the same state published again must both leave the shutter
    // up. The title has to stay covered too, although the publish carries the file's name.
    controller->applicationFocusChanged(true);
    controller->windowKeyChanged(true);
    publish(loaded("clip.mp4"));
    EXPECT_TRUE(controller->privacyShutterIsActive());
    EXPECT_EQ(controller->playerWindow().windowTitle().toStdString(), "Orvan (Stealth Mode)");

    // Playing through the navigation lifts the shutter, and the title and path are back without
    // another publish.
    PlaybackOperations::play(controller->navigation());
    EXPECT_FALSE(controller->privacyShutterIsActive());
    EXPECT_EQ(controller->playerWindow().windowTitle().toStdString(), "clip.mp4");
    EXPECT_EQ(controller->playerWindow().windowFilePath().toStdString(), "/media/clip.mp4");
}

TEST_F(PlayerWindowControllerTest, TheRemoteCommandsAndTheStripReachThePlaybackThroughTheNavigation)
{
    make();
    publish(loaded("clip.mp4"));
    recording.log.clear();
    playback->clearCalls();
    remote->onTogglePlayPause();
    EXPECT_EQ(logged("navigation.prepare"), (Log { "navigation.prepareForPlaybackOperation" }));
    EXPECT_EQ(playback->values.userFacingPlaybackState, UserFacingPlaybackState::playing);
    remote->onPause();
    EXPECT_EQ(playback->values.userFacingPlaybackState, UserFacingPlaybackState::paused);

    // Started after the two remote commands, so its one record can only be the strip's click.
    test::TraceCapture trace;
    controller->controlsView().onTogglePlayback();
    EXPECT_EQ(playback->values.userFacingPlaybackState, UserFacingPlaybackState::playing);
    EXPECT_EQ(trace.stop({ "controls.playPauseClicked" }).size(), 1u);

    // Once the controller is gone a command does nothing.
    const auto toggle = remote->onTogglePlayPause;
    controller->prepareForTermination();
    controller.reset();
    toggle();
    // It was playing before, so a toggle that still got through would show as paused.
    EXPECT_EQ(playback->values.userFacingPlaybackState, UserFacingPlaybackState::playing);
}

// The keys and the menus' track commands reach the track selection, the
// menus' only while they validate: a track item whose id is no integer or
// no listed track chooses nothing, and nothing detaches without attached
// subtitles. Closing the media drops what a saved state left pending.
TEST_F(PlayerWindowControllerTest, TrackKeysAndMenuCommandsReachTheTrackSelectionAndClosingClearsItsPendingChoice)
{
    make();
    // Called on the controller directly, these two reach the track selection with no media loaded,
    // while the same toggle as a menu command does not.
    controller->selectAdjacentAudioTrack(true);
    controller->toggleSubtitles();
    const auto perform = [&](const char* action, MenuRepresentedObject represented = std::monostate {}) {
        controller->perform({ action, std::move(represented), {}, std::nullopt });
    };
    // Without media no menu command reaches it.
    perform("toggleSubtitles:");
    perform("chooseAudioTrack:", std::int64_t(2));
    PlaybackState state = loaded("a.mkv");
    // Audio has the ids 1 and 2, subtitles 3 and 4, and no video track is listed, so 9 below
    // matches nothing.
    state.audioTracks = { AudioTrack(1, "Stereo", "en"), AudioTrack(2, "Commentary", "en") };
    state.subtitleTracks = { SubtitleTrack(3, "English", "en", false, false, false, std::nullopt),
        SubtitleTrack(4, "German", "de", false, false, false, std::nullopt) };
    publish(state);
    // Five commands leave three entries: nextVideoTrack and detachSubtitles add none, the other
    // three get through.
    for (const char* action : { "previousSubtitleTrack:", "nextVideoTrack:", "toggleSubtitles:", "attachSubtitles:",
             "detachSubtitles:" })
        perform(action);
    perform("chooseAudioTrack:", std::int64_t(2));
    perform("chooseAudioTrack:", std::int64_t(9));
    // Track 3 is listed, but it comes as a path and not as an integer, so nothing is chosen. The
    // command after it carries no id.
    perform("chooseSubtitleTrack:", std::filesystem::path("3"));
    perform("chooseVideoTrack:");
    // The first two entries are the direct calls and applyPendingSelection comes from the publish.
    // The last four are the menu commands that validated, ending with the choice of audio track 2.
    EXPECT_EQ(logged("trackSelection."),
        (Log { "trackSelection.selectAdjacentAudioTrack forward", "trackSelection.toggleSubtitles",
            "trackSelection.applyPendingSelection", "trackSelection.selectAdjacentSubtitleTrack backward",
            "trackSelection.toggleSubtitles",
            "trackSelection.presentSubtitleAttachmentPanel", "trackSelection.chooseAudioTrack 2" }));

    recording.log.clear();
    // The log is empty before this call, so the one entry compared below comes from closing alone.
    controller->closeMedia(false, std::nullopt);
    EXPECT_EQ(logged("trackSelection."), (Log { "trackSelection.clearPendingSelection" }));
}

} // namespace
} // namespace orvan
