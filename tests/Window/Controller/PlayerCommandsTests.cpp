// The player's commands as the menus see them, on the real window
// controller over a fake playback and recording coordinators: the title,
// check mark and enabling of each in a state, what the commands do, and
// that a disabled command does nothing.
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "PolicyOverride.hpp"
#include "Window/Controller/PlayerCommands.hpp"
#include "Window/Views/PlaybackSpeedMenuView.hpp"
#include "WindowOnFakePlayback.hpp"
#include "WithGestures.hpp"
#include "WithTrackSelection.hpp"

#include <QAction>
#include <QMenu>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <functional>

namespace orvan::test {
namespace {

// A journal whose steps are available whenever it has one.
class JournalHistory final : public MediaHistoryCoordinating {
public:
    // Availability is read from the journal each time, so a test changes it by recording and
    // completing steps there.
    bool canUndo() const override { return journal_.undoDestination().has_value(); }
    bool canRedo() const override { return journal_.redoDestination().has_value(); }
    // Undo and redo do nothing here; a test that needs an undone step moves the journal itself.
    void undo() override { }
    void redo() override { }
    MediaSnapshot currentSnapshot() const override { return MediaSnapshot::empty; }
    // Handed out by reference, so what a test records is what canUndo and canRedo look at.
    MediaChangeHistory& journal() override { return journal_; }
    void clearSeekTransaction() override { }
    void beginSeek() override { }
    void finishSeek(double) override { }

private:
    MediaChangeHistory journal_;
};

// Puts the real controller on a fake playback and recording coordinators. A test calls make first,
// then publishes a state or edits the recording, and then validates or performs commands by their
// action names.
class PlayerCommandsTest : public WithPolicy, public WindowOnFakePlayback {
protected:
    // Builds the controller and has to run before anything touches it. The coordinator factories
    // are completed first, because the controller is made from them.
    void make()
    {
        PlayerCoordinatorFactory coordinators = withTrackSelection(factory());
        coordinators.history = [](PlayerWindowController&) { return std::make_unique<JournalHistory>(); };
        // The switch as stored.
        makeController(withGestures(std::move(coordinators)));
    }
    // Also runs after the looping tests have released their last controller, so releasing with
    // none left has to work.
    void TearDown() override { releaseController(); }

    // The item as validation leaves it, from a title and check mark of its own.
    struct Validated {
        std::string title;
        std::optional<bool> checked;
        bool enabled;
    };
    // The item starts with a title that no command uses, so a title that validation left alone can
    // be told from one it set. The check mark can be preset for the same reason.
    Validated validate(const std::string& action, MenuRepresentedObject represented = std::monostate {},
        std::optional<bool> checked = std::nullopt)
    {
        MenuItemState item { action, std::move(represented), "(as it was)", checked };
        // Validation edits the item in place and returns whether it is enabled. It has to finish
        // before the title and check mark are read, hence the separate statement.
        const bool enabled = controller->validateMenuItem(item);
        return { item.title, item.checked, enabled };
    }
    // Performs the command without validating it first, so a test can see that the command itself
    // refuses. The sender is the menu row it came from, or null when there is none.
    void perform(const std::string& action, QAction* sender = nullptr)
    {
        MenuItemState item { action, std::monostate {}, {}, std::nullopt };
        item.sender = sender;
        controller->perform(item);
    }
    // Keeps the order of the log. A prefix can cover several calls: "navigation.seek" also selects
    // "navigation.seekRelative -5".
    Log logged(const std::string& prefix) const
    {
        Log selected;
        for (const auto& entry : recording.log)
            if (entry.rfind(prefix, 0) == 0)
                selected.push_back(entry);
        return selected;
    }
    // Adds one audio track and two subtitles, with audio 1 and subtitle 3 selected, to its own
    // copy of the state. The track cases below rely on these IDs, and on 9 not being among them.
    static PlaybackState withTracks(PlaybackState state)
    {
        state.audioTracks = { AudioTrack(1, "Stereo", "en") };
        state.subtitleTracks = { SubtitleTrack(3, "English", "en", false, false, false, std::nullopt),
            SubtitleTrack(4, "German", "de", false, false, false, std::nullopt) };
        state.selectedSubtitleTrackID = 3;
        state.selectedAudioTrackID = 1;
        return state;
    }
};

TEST_F(PlayerCommandsTest, EachItemIsTitledCheckedAndEnabledFromTheStateItReads)
{
    // One row of the table: how to set the scene, which command to validate, and what its item
    // must look like afterwards.
    struct Case {
        const char* name;
        // Runs once the controller exists, since it may publish a state or reach the controller's
        // journal.
        std::function<void(PlayerCommandsTest&)> arrange;
        std::string action;
        MenuRepresentedObject represented;
        // Absent: as it was.
        std::optional<std::string> title;
        // Absent means that the item must end up with no check mark state at all, which is not the
        // same as being unchecked.
        std::optional<bool> checked;
        bool enabled;
        // What the item shows before validation. Giving the selected subtitle a false here proves
        // that validation turns the mark on.
        std::optional<bool> checkedBefore = std::nullopt;
    };
    const auto nothing = [](PlayerCommandsTest&) {};
    const auto video = [](PlayerCommandsTest& t) {
        PlaybackState state = withTracks(WindowOnFakePlayback::video("a.mkv", 1920, 1080));
        state.duration = 600;
        t.publish(state);
    };
    const auto sound = [](PlayerCommandsTest& t) { t.publish(withTracks(WindowOnFakePlayback::audio("a.m4a"))); };
    // Publishes the video first and then sets the user-facing state on the fake directly, so the
    // tracking state is the last thing written before validation.
    const auto tracking = [video](PlayerCommandsTest& t) {
        video(t);
        t.playback->values.userFacingPlaybackState = UserFacingPlaybackState::tracking;
    };
    // Changes only the recorded policy, so it combines with either kind of media: sound still
    // offers the time scale while video does not.
    const auto hiddenControls = [](PlayerCommandsTest& t) {
        t.recording.controlVisibilityPolicy = ControlVisibilityPolicy::alwaysHidden;
    };
    // A track is named by a 64-bit ID. The row that names track 3 by a path instead must come out
    // disabled with its check mark untouched, while the same ID as a number is checked and
    // enabled, and the unlisted ID 9 is neither.
    const std::vector<Case> cases {
        { "no media: Play, disabled", nothing, "togglePlayPauseCommand:", {}, "Play", std::nullopt, false },
        { "no media: nothing to close", nothing, "closeMedia:", {}, std::nullopt, std::nullopt, false },
        { "an open in flight can be closed",
            [](PlayerCommandsTest& t) { t.recording.hasPendingMedia = true; }, "closeMedia:", {}, std::nullopt,
            std::nullopt, true },
        { "no media: louder", nothing, "louder:", {}, std::nullopt, std::nullopt, false },
        { "no media: mute", nothing, "toggleMute:", {}, "Mute", std::nullopt, false },
        { "no media: seek", nothing, "seekBack:", {}, "Back 5s", std::nullopt, false },
        { "no media: a track", nothing, "chooseAudioTrack:", std::int64_t(1), std::nullopt, std::nullopt, false },
        { "no media: the seek gesture as stored",
            [](PlayerCommandsTest& t) { t.store->setPlaybackGestureControlEnabled(false); },
            "togglePlaybackGestureControl:", {}, std::nullopt, false, true },
        { "no media: the volume gesture as stored", nothing, "toggleVolumeGestureControl:", {}, std::nullopt, true,
            true },
        { "never disabled: to the beginning", nothing, "seekToBeginning:", {}, std::nullopt, std::nullopt, true },
        { "never disabled: to the end", nothing, "seekToEnd:", {}, std::nullopt, std::nullopt, true },
        { "tracking: Pause", tracking, "togglePlayPauseCommand:", {}, "Pause", std::nullopt, true },
        { "tracking: no speed choice", tracking, "chooseSpeed:", {}, std::nullopt, std::nullopt, false },
        { "playing video: a speed choice", video, "chooseSpeed:", {}, std::nullopt, std::nullopt, true },
        { "video: seek titles", video, "seekForwardLong:", {}, "Forward 30s", std::nullopt, true },
        { "muted", [video](PlayerCommandsTest& t) {
             // Set after the publish, so that the rest of the state is in place and only the mute
             // differs.
             video(t);
             t.playback->values.state.isMuted = true;
         },
            "toggleMute:", {}, "Unmute", std::nullopt, true },
        { "controls always hidden: time scale for sound", [sound, hiddenControls](PlayerCommandsTest& t) {
             sound(t);
             hiddenControls(t);
         },
            "toggleTimeScale:", {}, std::nullopt, true, true },
        { "controls always hidden: no time scale for video", [video, hiddenControls](PlayerCommandsTest& t) {
             video(t);
             hiddenControls(t);
         },
            "toggleTimeScale:", {}, std::nullopt, true, false },
        { "controls always hidden: Show Controls", [video, hiddenControls](PlayerCommandsTest& t) {
             video(t);
             hiddenControls(t);
         },
            "toggleControls:", {}, "Show Controls", std::nullopt, true },
        { "no physical-pixel scale", video, "resizeToPhysicalPixels:", {}, "Match Physical Pixels", std::nullopt, false },
        { "no physical-pixel scale, centred", video, "resizeToPhysicalPixelsAndCenter:", {}, "Match Physical Pixels and Center", std::nullopt, false },
        { "full screen", video, "toggleFullScreen:", {}, "Full Screen", false, true },
        { "no colour conversion for sound", sound, "toggleColorProfile:", {}, std::nullopt, true, false },
        { "frame steps need video", sound, "nextFrame:", {}, std::nullopt, std::nullopt, false },
        { "journal empty: Undo", video, "undoMediaChange:", {}, "Undo", std::nullopt, false },
        { "an undone open: Redo Open Media", [video](PlayerCommandsTest& t) {
             video(t);
             MediaChangeHistory& journal = t.controller->history().journal();
             // The journal gets one entry, and completing the undo of index 0 steps back over it.
             // The entry is now the one to redo, and its name ends up in the title: "Redo Open
             // Media".
             journal.record("Open Media", MediaSnapshot::empty, MediaSnapshot { .url = "/media/a.mkv" });
             journal.complete(MediaHistoryNavigation::undo(0));
         },
            "redoMediaChange:", {}, "Redo Open Media", std::nullopt, true },
        { "an undone open, index 0: Undo", [video](PlayerCommandsTest& t) {
             video(t);
             MediaChangeHistory& journal = t.controller->history().journal();
             // The same journal seen from the other side: with its only entry undone there is
             // nothing before it, so Undo loses its name and is disabled.
             journal.record("Open Media", MediaSnapshot::empty, MediaSnapshot { .url = "/media/a.mkv" });
             journal.complete(MediaHistoryNavigation::undo(0));
         },
            "undoMediaChange:", {}, "Undo", std::nullopt, false },
        { "the selected subtitle, named by a string", video, "chooseSubtitleTrack:", std::filesystem::path("3"), std::nullopt, true, false, true },
        { "the selected subtitle", video, "chooseSubtitleTrack:", std::int64_t(3), std::nullopt, true, true, false },
        { "a subtitle no longer listed", video, "chooseSubtitleTrack:", std::int64_t(9), std::nullopt, false, false, false },
        { "speech analysis with an audio track", video, "analyzeAudioForSpeech:", {}, std::nullopt, std::nullopt, true },
        { "exporting: no export", [video](PlayerCommandsTest& t) {
             video(t);
             t.recording.isExporting = true;
         },
            "exportFrame:", {}, std::nullopt, std::nullopt, false },
        { "transitioning: no export", [video](PlayerCommandsTest& t) {
             video(t);
             t.recording.isTransitioning = true;
         },
            "exportFrame:", {}, std::nullopt, std::nullopt, false },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The fixture is shared by all rows, so whatever the last one recorded or set is wiped
        // before the next controller is made.
        recording = {};
        playback->values = {};
        openPanelsShown = 0;
        make();
        // Arranging has to come between make and validate: some rows use the controller, and
        // validation reads the state they leave.
        each.arrange(*this);
        const Validated item = validate(each.action, each.represented, each.checkedBefore);
        EXPECT_EQ(item.title, each.title.value_or("(as it was)"));
        EXPECT_EQ(item.checked, each.checked);
        EXPECT_EQ(item.enabled, each.enabled);
        // Released here so that the reset at the top of the loop does not happen under a live
        // controller.
        releaseController();
    }
}

TEST_F(PlayerCommandsTest, TheSeeksAndStepsTakeTheirAmountsFromTheNavigation)
{
    make();
    PlaybackState state = video("a.mkv", 1280, 720);
    state.duration = 600;
    // Only 2 s in, yet the step back is expected as the full -5: the command passes its amount on
    // and does not cut it to the position.
    state.position = 2;
    publish(state);
    // Making the controller and publishing may leave entries of their own; only those of the four
    // commands are compared.
    recording.log.clear();
    perform("seekBack:");
    perform("seekForwardLong:");
    perform("seekToEnd:");
    perform("seekToBeginning:");
    // The short and long steps are relative amounts, while the two ends are absolute targets, 0
    // and the duration of 600, which enter the history.
    EXPECT_EQ(logged("navigation.seek"),
        (Log { "navigation.seekRelative -5", "navigation.seekRelative 30", "navigation.seek 600 history=1 track=none",
            "navigation.seek 0 history=1 track=none" }));
}

TEST_F(PlayerCommandsTest, TheSpeedChoiceNeedsARowWithItsPlayer)
{
    make();
    publish(video("a.mkv", 1280, 720));
    QAction plain(QStringLiteral("Playback Speed"));
    // A copy, not a reference, so later calls cannot slip into what they are compared with.
    const auto before = playback->calls();
    // First a sender that is not a speed row, then no sender at all. Neither can say which speed
    // was chosen, so the playback must not hear of either.
    perform("chooseSpeed:", &plain);
    perform("chooseSpeed:");
    EXPECT_EQ(playback->calls(), before);

    QMenu menu;
    // Declared after the menu, so the row is destroyed before it.
    const std::unique_ptr<QAction> row = controller->playbackSpeedRow(menu);
    // The row is taken to be a widget action, and the checked cast then confirms that the widget
    // inside is the speed view.
    auto* view = dynamic_cast<PlaybackSpeedMenuView*>(static_cast<QWidgetAction&>(*row).defaultWidget());
    ASSERT_NE(view, nullptr);
    // The choice is read from the button under the pointer, so hovering has to come before the
    // command. The button at index 2 stands for 1.5.
    view->hover(view->buttonFrame(2).center());
    perform("chooseSpeed:", row.get());
    EXPECT_EQ(playback->values.preferredSpeed, 1.5);
}

TEST_F(PlayerCommandsTest, ColourConversionAndFrameExportActOnlyOnVideoOutsideAnExport)
{
    make();
    // With sound the command is refused, so the conversion stays applied. The same command on the
    // video below turns it off.
    publish(audio("a.m4a"));
    perform("toggleColorProfile:");
    EXPECT_TRUE(controller->isColorProfileApplied());

    publish(video("a.mkv", 1280, 720));
    int revalidations = 0;
    controller->setOnMenusNeedRevalidation([&] { ++revalidations; });
    perform("toggleColorProfile:");
    EXPECT_FALSE(controller->isColorProfileApplied());
    EXPECT_EQ(playback->calls().back(), "setColorProfileEnabled(false)");
    // Only asks for at least one notice, since several changes may each ask the menus to update.
    EXPECT_GE(revalidations, 1);

    // The film has to be playing, or the missing pause below would prove nothing.
    playback->values.userFacingPlaybackState = UserFacingPlaybackState::playing;
    recording.isExporting = true;
    recording.log.clear();
    const auto before = playback->calls();
    perform("exportFrame:");
    EXPECT_EQ(playback->calls(), before) << "no pause";
    EXPECT_TRUE(logged("frameExport.export").empty());

    recording.isExporting = false;
    // The same command with the export flag cleared: it now goes through once, and it also ends
    // any keyboard navigation once.
    perform("exportFrame:");
    EXPECT_EQ(logged("frameExport.export").size(), 1u);
    EXPECT_EQ(logged("navigation.cancelKeyboardNavigation").size(), 1u);
}

// Without media, or while a file is being replaced, every command that
// its validation refuses does nothing, and none raises.
TEST_F(PlayerCommandsTest, NoCommandTouchesThePlaybackWithoutMediaOrDuringATransition)
{
    for (const bool transitioning : { false, true }) {
        SCOPED_TRACE(transitioning);
        recording = {};
        playback->values = {};
        openPanelsShown = 0;
        make();
        // The first round stays without media. The second has a video and a transition in
        // progress, so commands are refused for a different reason.
        if (transitioning) {
            publish(video("a.mkv", 1280, 720));
            recording.isTransitioning = true;
        }
        // Drops the calls made while setting up, so only those from the commands are searched.
        playback->clearCalls();
        for (const PlayerCommand& each : PlayerCommands::all()) {
            MenuItemState item { std::string(each.name), std::monostate {}, {}, std::nullopt };
            // During a transition a command that validation still accepts may act, so it is left
            // out. Without media every command is performed, including the accepted ones, since
            // none of them may change the playback.
            if (transitioning && PlayerCommands::validate(*controller, item))
                continue;
            controller->perform(item);
        }
        // Looks for "set" anywhere in the call, which catches setters such as setPausedInternally
        // and setTrackingRate without listing them.
        for (const std::string& call : playback->calls())
            EXPECT_EQ(call.find("set"), std::string::npos) << call;
        // These are the coordinator calls of the refused commands. They go to the recording and
        // not to the playback, so the search above would miss them.
        for (const char* refused : { "volume.increase", "volume.decrease", "volume.toggleMute",
                 "trackSelection.toggleSubtitles", "trackSelection.presentSubtitleAttachmentPanel",
                 "trackSelection.detachAttachedSubtitles", "frameExport.export", "navigation.seekRelative" })
            EXPECT_EQ(logged(refused), Log {});
        // Open… is the one command of the empty window; while a file opens it waits.
        EXPECT_EQ(openPanelsShown, transitioning ? 0 : 1);
        releaseController();
    }
}

// The video's context menu: nothing without media; for sound the speed row
// first; the track sections only for two or more tracks of a kind.
TEST_F(PlayerCommandsTest, TheContextMenuOffersFullScreenProjectionTheSpeedRowAndTrackSections)
{
    make();
    EXPECT_EQ(controller->contextMenu(), nullptr);
    // Writes the menu as one text per entry, so that order, separators and disabled entries can be
    // compared in one go. The speed row is recognised by its type because its content is a widget
    // and not a text.
    const auto lines = [&](QMenu& menu) {
        std::vector<std::string> shown;
        for (const QAction* each : menu.actions()) {
            if (each->isSeparator())
                shown.push_back("-");
            else if (qobject_cast<const QWidgetAction*>(each))
                shown.push_back("[speed row]");
            else
                shown.push_back(each->text().toStdString() + (each->isEnabled() ? "" : " (off)"));
        }
        return shown;
    };
    // One audio track and one subtitle leave nothing to choose, so neither gets a section.
    PlaybackState sound = audio("a.m4a");
    sound.audioTracks = { AudioTrack(1, "Stereo", "en") };
    sound.subtitleTracks = { SubtitleTrack(3, "English", "en", false, false, false, std::nullopt) };
    publish(sound);
    EXPECT_EQ(lines(*controller->contextMenu()), (std::vector<std::string> { "[speed row]" }));

    // Two subtitles are enough for a section. No audio tracks are given, so no audio section
    // appears beside it.
    PlaybackState film = video("a.mkv", 1280, 720);
    film.subtitleTracks = { SubtitleTrack(3, "English", "en", false, false, false, std::nullopt),
        SubtitleTrack(4, "German", "de", false, false, false, std::nullopt) };
    publish(film);
    const auto menu = controller->contextMenu();
    // The menu is never popped up here, so the signal that Qt sends just before showing one is
    // emitted by hand.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(lines(*menu),
        (std::vector<std::string> { "Full Screen\tF", "Project\tG (off)", "-", "[speed row]", "-", "Subtitle Track (off)",
            "English", "German" }));
    // Qt draws what follows the tab in a title in the shortcut column without registering a key. A
    // real shortcut on the action would compete with the window's own key handling for F.
    EXPECT_TRUE(menu->actions()[0]->shortcut().isEmpty()) << "the key bindings own the bare keys";
}

TEST_F(PlayerCommandsTest, TheColourBlockNamesEachProfileAndOffersConversionOnlyBetweenTwoDifferentOnes)
{
    make();
    publish(video("a.mkv", 1280, 720));
    // Asks the controller for fresh items on each call, so a change to the diagnostics shows
    // without publishing a state again. An entry without a title is written as a dash.
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (const MenuItemState& each : controller->colorProfileMenuItems())
            shown.push_back(each.title.empty() ? "-" : each.title);
        return shown;
    };
    struct Case {
        std::optional<std::string> video;
        std::optional<std::string> display;
        std::vector<std::string> shown;
    };
    // Conversion needs two known profiles with different names: BT.709 to sRGB offers it and sRGB
    // to sRGB does not. A display without a profile is listed as unavailable, and then there is
    // nothing to convert to.
    const std::vector<Case> cases {
        { "BT.709", "sRGB IEC61966-2.1",
            { "-", "Video Color: BT.709", "Main Display Color: sRGB IEC61966-2.1", "Convert to Display Color" } },
        { "sRGB", "sRGB", { "-", "Video Color: sRGB", "Main Display Color: sRGB" } },
        { "BT.709", std::nullopt, { "-", "Video Color: BT.709", "Main Display Color: Unavailable" } },
    };
    for (const Case& each : cases) {
        // Both names are set in each round, so the absent display of the last row replaces the one
        // before it.
        playback->values.colorProfileDiagnostics.videoProfile = each.video;
        playback->values.colorProfileDiagnostics.displayProfile = each.display;
        EXPECT_EQ(titles(), each.shown);
    }
}

} // namespace
} // namespace orvan::test
