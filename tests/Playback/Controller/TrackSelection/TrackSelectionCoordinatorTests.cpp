// The track selection over a fake playback: the menus' order and items, the
// saved choice applied as the tracks appear, attaching and detaching
// subtitle files, and the track commands with their status messages.
#include "FakePlaybackControlling.hpp"
#include "Playback/Controller/TrackSelectionCoordinator.hpp"
#include "TemporaryFolder.hpp"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>

namespace orvan {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Runs a TrackSelectionCoordinator against a fake playback that records calls as strings, and
// checks those calls, the menu items built and the status texts reported. A test writes tracks and
// selections straight into the fake's state, calls the coordinator, and compares effects() with
// the expected strings in order. Where a later step depends on what a command brought about, the
// test sets that state by hand. One coordinator lives through a test, so its pending and attached
// choices carry over from step to step.
SubtitleTrack subtitle(std::int64_t id, std::optional<std::string> language = std::nullopt, std::string title = {},
    std::optional<std::string> file = std::nullopt, bool isDefault = false, bool isForced = false)
{
    return SubtitleTrack(id, std::move(title), std::move(language), isDefault, isForced, false, std::move(file));
}

class TrackSelection : public ::testing::Test {
protected:
    TrackSelection()
    {
        // A URL and a known kind are the baseline for acting: attaching does nothing in an empty
        // state, and saved files wait while the kind is unknown.
        playback->values.state.url = "/media/film.mkv";
        playback->values.state.mediaKind = MediaKind::video;
    }

    TrackSelectionCoordinator& coordinator()
    {
        // Built on the first call; later calls return the same object, so a choice restored in one
        // step is still pending in the next.
        if (!coordinator_) {
            // The lambda standing for the window's video switch adds 1000 to the id. Choosing
            // track 2 through it is recorded as selectVideoTrack(1002), while a direct call on the
            // playback would read selectVideoTrack(2).
            coordinator_.emplace(
                TrackSelectionConnections {
                    .playback = [this] { return playback; },
                    .showStatus =
                        [this](const std::string& text, const std::optional<std::string>& symbol) {
                            // Text and symbol are joined into one string, as in "Off
                            // [captions.bubble]". Without a symbol the text stands alone, so a
                            // missing or unexpected symbol fails the comparison.
                            statuses.push_back(text + (symbol ? " [" + *symbol + "]" : ""));
                        },
                    .selectVideoPreservingPresentation =
                        [this](std::int64_t id) { playback->selectVideoTrack(id + 1000); },
                    .save = [this] { ++saves; },
                },
                [this](const std::vector<std::string>& extensions) {
                    offered = extensions;
                    // An empty optional plays the cancelled panel; a list plays the chosen files.
                    return picked;
                });
        }
        return *coordinator_;
    }
    // A reference into the fake, so what a test writes here is what the coordinator reads on its
    // next call.
    PlaybackState& state() { return playback->values.state; }
    // The calls but the reads of the track list.
    std::vector<std::string> effects() const
    {
        std::vector<std::string> calls;
        // Reads of the track list are left out so that the expectations don't depend on how often
        // it is refreshed. A test that must rule out even a refresh looks at playback->calls()
        // instead.
        std::copy_if(playback->calls().begin(), playback->calls().end(), std::back_inserter(calls),
            [](const std::string& call) { return call != "refreshTrackList()"; });
        return calls;
    }
    // Stands for one state update: the coordinator gets the fake and its current state and applies
    // whatever has become possible.
    void apply() { coordinator().applyPendingSelection(*playback, state()); }

    test::TemporaryFolder folder;
    std::shared_ptr<test::FakePlaybackControlling> playback = std::make_shared<test::FakePlaybackControlling>();
    std::vector<std::string> statuses;
    int saves = 0;
    std::optional<Paths> picked;
    std::vector<std::string> offered;

private:
    // Declared last and so destroyed first, because its lambdas capture this and use the members
    // above.
    std::optional<TrackSelectionCoordinator> coordinator_;
};

using Strings = std::vector<std::string>;

// MARK: - Menus

TEST_F(TrackSelection, MenuItemsHeadTheTracksInMenuOrderAndCallTheTargetWithTheChosenItem)
{
    // Listed by id, not in menu order. Named languages come first by name, then the tracks without
    // one, and "und" counts as no language: 2, 5, 1, 3, 4.
    state().audioTracks = { AudioTrack(1, "", "jpn"), AudioTrack(2, "", "eng"), AudioTrack(3, "", std::nullopt),
        AudioTrack(4, "", "und"), AudioTrack(5, "Commentary", "eng") };
    std::vector<const QAction*> chosen;
    const auto items
        = coordinator().audioMenuItems([&](const QAction& sender) { chosen.push_back(&sender); }, "chooseAudioTrack:");
    // Five tracks and the heading. The heading is disabled and carries no action name, so the loop
    // below starts at index 1.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0]->text(), "Audio Track");
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[0]->property("orvanAction").isValid());
    std::vector<qint64> ids;
    Strings titles;
    for (std::size_t index = 1; index < items.size(); ++index) {
        EXPECT_EQ(items[index]->property("orvanAction").toString(), "chooseAudioTrack:");
        // The type is checked apart from the value, because toLongLong() would also convert an id
        // stored as another number type.
        EXPECT_EQ(items[index]->data().typeId(), QMetaType::LongLong);
        ids.push_back(items[index]->data().toLongLong());
        titles.push_back(items[index]->text().toStdString());
    }
    EXPECT_EQ(ids, (std::vector<qint64> { 2, 5, 1, 3, 4 }));
    // The number in "Audio 3" is not the menu position: that track stands fourth among the tracks.
    EXPECT_EQ(titles, (Strings { "English", "English: Commentary", "Japanese", "Audio 3", "Audio 4" }));
    // Index 3 is the third track, Japanese. Comparing pointers shows that the target receives the
    // menu's own item as the sender.
    items[3]->trigger();
    EXPECT_EQ(chosen, (std::vector<const QAction*> { items[3].get() }));
}

TEST_F(TrackSelection, SubtitleItemsNameTheirFileAndFlagsAndBlankOrPaddedCodesAreTrimmed)
{
    // The blank code of track 1 counts as no language and moves it to the end, while " eng " is
    // trimmed and read as English. Track 3 shows where the forced flag goes: after the language
    // and before the title.
    state().subtitleTracks = { subtitle(1, "  "), subtitle(2, " eng ", "", "/films/Film.en.srt"),
        subtitle(3, "eng", "Signs", std::nullopt, false, true) };
    const auto items = coordinator().subtitleMenuItems({}, "chooseSubtitleTrack:");
    Strings titles;
    for (const auto& item : items)
        titles.push_back(item->text().toStdString());
    // A file name stands as it is, after the language the track names.
    EXPECT_EQ(titles, (Strings { "Subtitle Track", "English: Film.en.srt", "English Forced: Signs", "Subtitle 1" }));

    // One track of a kind gives no section at all.
    state().videoTracks = { VideoTrack(1, "Main", std::nullopt) };
    EXPECT_TRUE(coordinator().videoMenuItems({}, "chooseVideoTrack:").empty());
}

// MARK: - The saved choice

TEST_F(TrackSelection, ASavedSubtitleIsSelectedOnceItsTrackIsListed)
{
    coordinator().restorePendingSelection(SavedMediaState { .subtitleTrackID = 4 });
    apply();
    EXPECT_TRUE(effects().empty()) << "no tracks listed yet";
    // Tracks 2 and 3 are listed too, so taking 4 follows from the saved id and not from a fallback
    // to the first track.
    state().subtitleTracks = { subtitle(2), subtitle(3), subtitle(4) };
    apply();
    EXPECT_EQ(effects(), (Strings { "selectSubtitleTrack(4)" }));
    EXPECT_FALSE(coordinator().pendingSubtitleInitialization());
    playback->clearCalls();
    // Once applied, the saved choice is used up. Otherwise a later state update would select track
    // 4 again over a choice made since.
    apply();
    EXPECT_TRUE(effects().empty());
}

TEST_F(TrackSelection, WithoutTheSavedSubtitleTheEnginesChoiceThenTheDefaultThenTheFirstTrackIsTaken)
{
    // The saved id 9 is not listed in these cases, which leaves the fallbacks. In the last one the
    // engine's track 2 wins over the default track 3, and since it is already selected no call is
    // made.
    const struct {
        bool secondIsDefault;
        std::optional<std::int64_t> engineSelected;
        Strings expected;
    } cases[] = {
        { true, std::nullopt, { "selectSubtitleTrack(3)" } },
        { false, std::nullopt, { "selectSubtitleTrack(2)" } },
        { true, 2, {} },
    };
    for (const auto& each : cases) {
        playback->clearCalls();
        state().subtitleTracks = { subtitle(2), subtitle(3, std::nullopt, "", std::nullopt, each.secondIsDefault) };
        state().selectedSubtitleTrackID = each.engineSelected;
        // Restored anew for each case, because applying it uses up the pending choice.
        coordinator().restorePendingSelection(SavedMediaState { .subtitleTrackID = 9 });
        apply();
        EXPECT_EQ(effects(), each.expected) << each.secondIsDefault << " " << each.engineSelected.value_or(0);
    }
}

TEST_F(TrackSelection, SavedAudioAndVideoWaitForTheStateThatListsThem)
{
    coordinator().restorePendingSelection(SavedMediaState { .audioTrackID = 2, .videoTrackID = 1 });
    // Only audio track 1 is listed while 2 is saved. Unlike a subtitle, audio has no fallback
    // here: nothing is selected and the id stays pending.
    state().audioTracks = { AudioTrack(1, "", "eng") };
    apply();
    EXPECT_TRUE(effects().empty());
    EXPECT_EQ(coordinator().pendingAudioTrackID(), 2);

    state().audioTracks.push_back(AudioTrack(2, "", "deu"));
    state().videoTracks = { VideoTrack(1, "", std::nullopt) };
    apply();
    // The second run would repeat the selections if they were still pending; the expected list
    // holds each just once.
    apply();
    // The video track goes to the playback itself, not through the window's switch.
    EXPECT_EQ(effects(), (Strings { "selectAudioTrack(2)", "selectVideoTrack(1)" }));
}

TEST_F(TrackSelection, SavedFilesAreAddedOnceTheKindIsKnownSkippingListedAndUnreadableOnesSilently)
{
    // The paths differ in one respect each: listed.srt already belongs to a track, missing.srt is
    // not created, and folder.srt is a directory, so a subtitle extension alone is not enough for
    // a file to be added.
    const auto kept = folder.file("kept.srt");
    const auto listed = folder.file("listed.srt");
    const auto missing = folder / "missing.srt";
    std::filesystem::create_directory(folder / "folder.srt");
    coordinator().restorePendingSelection(SavedMediaState { .attachedSubtitleURLs = { kept, listed, missing, folder / "folder.srt" } });
    state().mediaKind = MediaKind::unknown;
    apply();
    EXPECT_TRUE(effects().empty());

    state().mediaKind = MediaKind::video;
    state().subtitleTracks = { subtitle(5, std::nullopt, "", listed.string()) };
    // Track 5 is already selected, so no selection is expected beside the addition.
    state().selectedSubtitleTrackID = 5;
    apply();
    // Restoring adds the file without making subtitles visible, unlike attach(), which also asks
    // for visibility.
    EXPECT_EQ(effects(), (Strings { "addSubtitle(" + kept.string() + ")" }));
    // The two unreadable paths stay among the attached files although they were not added. The
    // listed one leaves, since a track already stands for it.
    EXPECT_EQ(coordinator().attachedSubtitleURLs(), (Paths { kept, missing, folder / "folder.srt" }));
    EXPECT_TRUE(coordinator().pendingAttachedSubtitleURLs().empty());
}

TEST_F(TrackSelection, AClearedSelectionAppliesNothing)
{
    coordinator().restorePendingSelection(SavedMediaState { .audioTrackID = 2, .subtitleTrackID = 3 });
    coordinator().clearPendingSelection();
    // Both saved ids are listed now, so without the clearing they would be selected.
    state().audioTracks = { AudioTrack(1, "", "eng"), AudioTrack(2, "", "deu") };
    state().subtitleTracks = { subtitle(3) };
    apply();
    EXPECT_TRUE(effects().empty());
}

// MARK: - Attached files

TEST_F(TrackSelection, AttachAddsSubtitleFilesOnceAndSelectsOneAlreadyListed)
{
    const auto upper = folder / "a.SRT";
    const auto listed = folder / "listed.srt";
    state().subtitleTracks = { subtitle(7, std::nullopt, "", listed.string()) };
    // The first path normalizes to a.SRT in the folder and passes whatever the case of its
    // extension. The text file and the name without an extension are dropped. None of these files
    // is created: attach() goes by the name.
    coordinator().attach({ folder / "sub" / ".." / "a.SRT", folder / "notes.txt", folder / "subs" }, *playback);
    // The same file under its plain path is already attached and adds nothing. The other belongs
    // to track 7, which is selected instead of being loaded again.
    coordinator().attach({ upper, listed }, *playback);
    EXPECT_EQ(effects(),
        (Strings { "addSubtitle(" + upper.string() + ")", "setSubtitlesVisible(true)", "selectSubtitleTrack(7)",
            "setSubtitlesVisible(true)" }));
    // Selecting a track that was already listed does not make its file an attached one.
    EXPECT_EQ(coordinator().attachedSubtitleURLs(), Paths { upper });
    // attach() leaves saving to its caller; the panel does save.
    EXPECT_EQ(saves, 0);

    // Without media nothing at all.
    playback->clearCalls();
    // Only the state is emptied; the coordinator keeps its attached files. The check uses the
    // unfiltered calls, so not even a refresh is allowed.
    state() = {};
    coordinator().attach({ folder / "b.srt" }, *playback);
    EXPECT_TRUE(playback->calls().empty());
}

TEST_F(TrackSelection, ThePanelOffersTheSubtitleExtensionsAttachesWhatWasChosenAndSaves)
{
    coordinator().presentSubtitleAttachmentPanel();
    EXPECT_EQ(offered, (Strings { "srt", "ass", "ssa", "vtt", "sub", "smi", "sami" }));
    EXPECT_TRUE(playback->calls().empty()) << "cancelled";
    EXPECT_EQ(saves, 0);

    // Only x.Srt has a subtitle extension; the text file and the folder itself are ignored without
    // spoiling the rest of the choice.
    picked = Paths { folder / "x.Srt", folder / "list.txt", folder.path() };
    coordinator().presentSubtitleAttachmentPanel();
    EXPECT_EQ(effects(), (Strings { "addSubtitle(" + (folder / "x.Srt").string() + ")", "setSubtitlesVisible(true)" }));
    EXPECT_EQ(saves, 1);
}

TEST_F(TrackSelection, DetachingRemovesTheAttachedTracksAndHidesSubtitlesOnlyWhenNoneIsLeft)
{
    const auto first = folder / "first.srt";
    const auto second = folder / "second.ass";
    // Both rounds use the same coordinator, so the second also shows that detaching left nothing
    // behind that would keep the files from being attached again.
    for (const bool withEmbedded : { true, false }) {
        playback->clearCalls();
        // With the old tracks still listed, attach() would select them instead of adding the
        // files.
        state().subtitleTracks.clear();
        coordinator().attach({ first, second }, *playback);
        // The listing an engine would give after loading: attached tracks are recognized by their
        // file path, and removed by the ids 2 and 3.
        state().subtitleTracks = { subtitle(2, std::nullopt, "", first.string()), subtitle(3, std::nullopt, "", second.string()) };
        if (withEmbedded)
            state().subtitleTracks.insert(state().subtitleTracks.begin(), subtitle(1, "eng"));
        EXPECT_TRUE(coordinator().hasLoadedAttachedSubtitles(state()));
        EXPECT_EQ(coordinator().hasOnlyAttachedSubtitles(state()), !withEmbedded);
        playback->clearCalls();
        coordinator().detachAttachedSubtitles();
        // Subtitles are hidden only in the round without the embedded track; with it there is
        // still something to show.
        Strings expected { "removeSubtitle(2)", "removeSubtitle(3)" };
        if (!withEmbedded)
            expected.push_back("setSubtitlesVisible(false)");
        EXPECT_EQ(effects(), expected);
        EXPECT_TRUE(coordinator().attachedSubtitleURLs().empty());
        EXPECT_FALSE(coordinator().hasLoadedAttachedSubtitles(state()));
    }
    // One save for each of the two rounds; attaching added none.
    EXPECT_EQ(saves, 2);
}

// MARK: - Commands

TEST_F(TrackSelection, AudioStepsFollowTheMenuOrderWithoutWrappingAndNumberTheStatus)
{
    // In the menu these stand as English (3), German (1), Audio 2 (2). Stepping forward from track
    // 1 therefore gives track 2, and its status "3. Audio 2" begins with the menu position.
    state().audioTracks = { AudioTrack(1, "", "deu"), AudioTrack(2, "", std::nullopt), AudioTrack(3, "", "eng") };
    const struct {
        std::optional<std::int64_t> selected;
        bool forward;
        Strings expected;
        Strings status;
    } cases[] = {
        { 1, true, { "selectAudioTrack(2)" }, { "3. Audio 2 [waveform]" } },
        { 2, true, {}, {} },
        { 3, false, {}, {} },
        { std::nullopt, true, { "selectAudioTrack(3)" }, { "1. English [waveform]" } },
        { std::nullopt, false, { "selectAudioTrack(2)" }, { "3. Audio 2 [waveform]" } },
    };
    for (const auto& each : cases) {
        playback->clearCalls();
        statuses.clear();
        // With nothing selected a forward step enters at the first menu item and a backward step
        // at the last. At either end a step makes no call and shows no status.
        state().selectedAudioTrackID = each.selected;
        coordinator().selectAdjacentAudioTrack(each.forward);
        EXPECT_EQ(effects(), each.expected) << each.selected.value_or(0) << " " << each.forward;
        EXPECT_EQ(statuses, each.status);
    }
}

TEST_F(TrackSelection, ASubtitleStepWhileHiddenOnlyShowsTheSelectedTrackAgain)
{
    state().subtitleTracks = { subtitle(2, "eng"), subtitle(3, "deu") };
    state().selectedSubtitleTrackID = 2;
    state().areSubtitlesVisible = false;
    // A step forward would lead to track 3, but the hidden track 2 is shown first, and the status
    // names it by its own position.
    coordinator().selectAdjacentSubtitleTrack(true);
    EXPECT_EQ(effects(), (Strings { "setSubtitlesVisible(true)" }));
    EXPECT_EQ(statuses, (Strings { "1. English [captions.bubble]" }));

    playback->clearCalls();
    state().areSubtitlesVisible = true;
    coordinator().selectAdjacentSubtitleTrack(true);
    // A step that moves asks for visibility too, even though subtitles are already visible.
    EXPECT_EQ(effects(), (Strings { "selectSubtitleTrack(3)", "setSubtitlesVisible(true)" }));
    EXPECT_EQ(statuses.back(), "2. German [captions.bubble]");
}

TEST_F(TrackSelection, ASingleSubtitleReadsOnAndHidingReadsOff)
{
    state().subtitleTracks = { subtitle(1) };
    // This toggle does ask for visibility, as the first recorded call shows, but the status reads
    // "Off" because no track is selected that could appear.
    coordinator().toggleSubtitles();
    EXPECT_EQ(statuses, (Strings { "Off [captions.bubble]" })) << "no track selected";
    state().selectedSubtitleTrackID = 1;
    coordinator().chooseSubtitleTrack(1);
    // Set by hand so that the next toggle finds subtitles visible and hides them.
    state().areSubtitlesVisible = true;
    coordinator().toggleSubtitles();
    // The middle status comes from choosing the track: with a single subtitle it reads "On"
    // instead of a number and a name.
    EXPECT_EQ(statuses, (Strings { "Off [captions.bubble]", "On [captions.bubble]", "Off [captions.bubble]" }));
    EXPECT_EQ(effects(),
        (Strings { "setSubtitlesVisible(true)", "selectSubtitleTrack(1)", "setSubtitlesVisible(true)",
            "setSubtitlesVisible(false)" }));
}

TEST_F(TrackSelection, CommandsWithoutTheirTrackDoNothingAndSayNothing)
{
    coordinator().toggleSubtitles();
    coordinator().chooseSubtitleTrack(1);
    coordinator().selectAdjacentSubtitleTrack(true);
    state().audioTracks = { AudioTrack(1, "Low", "eng") };
    coordinator().chooseAudioTrack(2);
    // A lone audio track is not stepped to, although this test selects none; with three tracks
    // such a step takes the first or last.
    coordinator().selectAdjacentAudioTrack(true);
    EXPECT_TRUE(effects().empty());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(TrackSelection, AChosenVideoTrackGoesThroughTheWindowsSwitchWithoutASymbol)
{
    state().videoTracks = { VideoTrack(1, "Main", std::nullopt), VideoTrack(2, "Angle", std::nullopt) };
    state().audioTracks = { AudioTrack(1, "Low", "eng"), AudioTrack(2, "High", "deu") };
    coordinator().chooseVideoTrack(2);
    coordinator().chooseAudioTrack(2);
    EXPECT_EQ(effects(), (Strings { "selectVideoTrack(1002)", "selectAudioTrack(2)" }));
    // A chosen track is named without the menu position that a step puts in front. The video
    // status also comes without a symbol.
    EXPECT_EQ(statuses, (Strings { "Angle", "German: High [waveform]" }));
}

} // namespace
} // namespace orvan
