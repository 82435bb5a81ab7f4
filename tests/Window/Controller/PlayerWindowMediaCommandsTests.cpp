// The media commands of the real window controller, on a fake playback
// with recording coordinators and the real file resolver over files of the
// test's own: what a drag, a drop, the Open panel, paste and the stealth
// switch hand on, open or attach. The media replacement's own drag
// candidate is tried at the end, with the real coordinator.
#include "Media/History/MediaHistoryCoordinating.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "PlaybackWithViews.hpp"
#include "PolicyOverride.hpp"
#include "RecordingCoordinators.hpp"
#include "TemporaryFolder.hpp"
#include "Window/Views/PlayerRootView.hpp"
#include "WithMediaReplacement.hpp"
#include "WithoutFileReadOverride.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace orvan {
namespace {

using test::Log;
using Paths = std::vector<std::filesystem::path>;

// Runs the window controller's media commands against fakes that write each call into one shared
// log. A test calls make first, because show and root both need the controller, then show to put a
// file or nothing in the window, then the command, and at last compares taken() with the calls it
// expects. Subtitles never appear in that log; they are read from the recording's pending and
// attached lists instead.
class MediaCommands : public test::WithPolicy {
protected:
    MediaCommands()
    {
        // The files must exist on disk because the real resolver looks at them. One byte is
        // enough, since the fake playback never decodes them.
        for (const auto& each : { a, b, subtitle, notes, capitals })
            std::ofstream(each) << "x";
    }
    ~MediaCommands() override
    {
        // The controller is still null when a test ends before make. Termination runs in the
        // destructor's body, so the playback, the store and the recording are all still alive
        // while it works.
        if (controller)
            controller->prepareForTermination();
    }

    // The factory decides which coordinators are real: the overload without arguments records
    // everything, while the last test passes one that wraps the recorders around a real media
    // replacement.
    void make(PlayerCoordinatorFactory factory)
    {
        controller = PlayerWindowController::create({
            .playback = playback,
            .persistence = store,
            .playbackFactory = [] { return std::make_shared<test::PlaybackWithViews>(); },
            .openErrorPresenter = std::make_shared<test::RecordingErrorPresenter>(recording),
            .sleepPrevention = std::make_shared<test::RecordingSleepPrevention>(recording),
            .remoteCommands = std::make_shared<test::RecordingRemoteCommands>(recording),
            .openPanel =
                [this](const MediaFilePanel::Request& request) {
                    // The panel answers at once with whatever the test put in chosen, so
                    // openDocument has finished by the time it returns. The request is kept
                    // because what the panel offers is part of what is tested.
                    panelRequests.push_back(request);
                    return chosen;
                },
            .coordinators = std::move(factory),
        });
        // Calls made while the controller was being built are dropped, so the first expectation
        // sees only the command's own.
        recording.log.clear();
    }
    void make() { make(test::recordingFactory(recording)); }
    void show(const std::optional<std::filesystem::path>& file,
        UserFacingPlaybackState userFacing = UserFacingPlaybackState::playing)
    {
        // The state goes to the fake playback as well as to the controller, so that both agree on
        // what is shown. With no file the window counts as empty, although the kind and the times
        // stay filled in.
        const PlaybackState state { .url = file, .mediaKind = MediaKind::video, .position = 2, .duration = 10 };
        playback->values.state = state;
        playback->values.userFacingPlaybackState = userFacing;
        controller->handleActivePlaybackState(state, false, true);
        recording.log.clear();
    }
    // Reading empties the log, so each comparison covers only the calls since the last one, and a
    // second call without a command between them gives an empty log.
    Log taken() { return std::exchange(recording.log, {}); }
    PlayerRootView& root() const { return controller->rootView(); }
    static void copyToClipboard(const QList<QUrl>& urls, const QString& text = {})
    {
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto* data = new QMimeData;
        // An empty list is left out altogether, so the clipboard then holds no URL format at all
        // rather than an empty one.
        if (!urls.isEmpty())
            data->setUrls(urls);
        if (!text.isEmpty())
            data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    static QUrl file(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

    // Declared first because the paths and the store below are built from it; members are
    // destroyed in reverse order, so the folder also goes last.
    test::TemporaryFolder folder;
    const std::filesystem::path a = folder / "a.mp4";
    const std::filesystem::path b = folder / "b.mp4";
    const std::filesystem::path subtitle = folder / "a.srt";
    const std::filesystem::path notes = folder / "notes.txt";
    const std::filesystem::path capitals = folder / "C.MKV";
    std::shared_ptr<PersistenceStore> store = std::make_shared<PersistenceStore>(
        PersistenceStore::Storage { folder / "Orvan.conf", folder / "MediaStates" });
    std::shared_ptr<test::PlaybackWithViews> playback = std::make_shared<test::PlaybackWithViews>();
    test::Recording recording;
    std::shared_ptr<PlayerWindowController> controller;
    std::vector<MediaFilePanel::Request> panelRequests;
    // No value stands for a cancelled panel.
    std::optional<Paths> chosen;
};

TEST_F(MediaCommands, ADragIsDecidedByItsFirstMediaFileAndItsSubtitles)
{
    make();
    // Each row gives the dragged files, the file shown, whether the drag is kept, the calls
    // expected and the verdict on the root view. A media file that is not playing goes to the
    // replacement and stays pending; subtitles for shown media are accepted without asking it.
    const struct {
        const char* name;
        Paths files;
        std::optional<std::filesystem::path> shown;
        bool keeps;
        Log log;
        FileDragAcceptance verdict;
    } cases[] = {
        { "two videos: the first", { a, b }, std::nullopt, true, { "mediaReplacement.beginDragCandidate a.mp4" },
            FileDragAcceptance::pending },
        { "capitals are media", { notes, capitals }, std::nullopt, true,
            { "mediaReplacement.beginDragCandidate C.MKV" }, FileDragAcceptance::pending },
        { "a text file alone", { notes }, a, false, {}, FileDragAcceptance::rejected },
        { "subtitles onto the empty window", { subtitle }, std::nullopt, false, {}, FileDragAcceptance::rejected },
        { "subtitles onto media", { subtitle }, a, true, {}, FileDragAcceptance::accepted },
        { "the playing file with its subtitle", { a, subtitle }, a, true, {}, FileDragAcceptance::accepted },
    };
    for (const auto& each : cases) {
        show(each.shown);
        // Put back before every row, so an accepted verdict must come from this drag and not from
        // the row before.
        root().setFileDragAcceptance(FileDragAcceptance::pending);
        // The replacement would agree to any candidate, so a refusal comes from the controller
        // itself, and the empty log shows that it never asked.
        recording.acceptsDragCandidate = true;
        EXPECT_EQ(controller->beginFilesDragCandidate(each.files), each.keeps) << each.name;
        EXPECT_EQ(taken(), each.log) << each.name;
        // For a refused drag the false result and the empty log are what counts; the view's
        // verdict is compared only when the drag is kept.
        if (each.keeps) {
            EXPECT_EQ(root().dragAcceptance(), each.verdict) << each.name;
        }
    }
}

TEST_F(MediaCommands, ADropOpensTheCandidateWithItsSubtitlesOrAttachesThemToWhatPlays)
{
    make();
    // A candidate: the subtitle waits for the file to open.
    show(std::nullopt);
    recording.hasDragCandidate = true;
    // Of the two videos only the first, b.mp4, is dropped; a.mp4 is ignored although it comes with
    // the same drop.
    EXPECT_TRUE(controller->acceptFilesDrop({ b, subtitle, a }));
    EXPECT_EQ(taken(), (Log { "mediaReplacement.acceptDrop b.mp4" }));
    EXPECT_EQ(recording.pendingDropSubtitleURLs, (Paths { subtitle }));

    // None (refused, or discarded): nothing stays pending.
    EXPECT_FALSE(controller->acceptFilesDrop({ b, subtitle }));
    // The drop before this one left a.srt in the list, so an empty list shows that a failed drop
    // also clears older pending subtitles.
    EXPECT_TRUE(recording.pendingDropSubtitleURLs.empty());

    // Onto the playing file, with it or alone: attached at once, no reload.
    show(a);
    for (const Paths& files : { Paths { a, subtitle }, Paths { subtitle } }) {
        // Cleared each round, so that the second drop has to attach the subtitle itself.
        recording.attachedSubtitleURLs.clear();
        EXPECT_TRUE(controller->acceptFilesDrop(files));
        // This is the only call allowed: an entry from mediaReplacement would mean that the
        // playing file was opened again.
        EXPECT_EQ(taken(), (Log { "sessionPersistence.saveCurrentMediaState" }));
        EXPECT_EQ(recording.attachedSubtitleURLs, (Paths { subtitle }));
    }
    show(std::nullopt);
    EXPECT_FALSE(controller->acceptFilesDrop({ subtitle })) << "nothing to attach to";
}

TEST_F(MediaCommands, TheOpenPanelOffersOneMediaFileToTheEmptyWindowAndSeveralWithSubtitlesToMedia)
{
    make();
    show(std::nullopt);
    chosen = std::nullopt;
    controller->openDocument();
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(panelRequests.size(), 1u);
    EXPECT_FALSE(panelRequests[0].allowsMultipleSelection);
    const auto& offered = panelRequests[0].extensions;
    // Extensions are offered in lower case and without the dot.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "mkv"), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "rm"), offered.end());
    EXPECT_FALSE(panelRequests[0].includesSubtitles);
    EXPECT_EQ(taken(), Log {}) << "cancelled";

    show(a);
    chosen = Paths { b, subtitle };
    controller->openDocument();
    ASSERT_EQ(panelRequests.size(), 2u);
    EXPECT_TRUE(panelRequests[1].allowsMultipleSelection);
    EXPECT_TRUE(panelRequests[1].includesSubtitles);
    EXPECT_EQ(taken(), (Log { "mediaReplacement.beginOpen b.mp4" }));
    EXPECT_EQ(recording.pendingDropSubtitleURLs, (Paths { subtitle }));

    // The playing file and a subtitle: attached, nothing reopened.
    recording.pendingDropSubtitleURLs.clear();
    chosen = Paths { a, subtitle };
    controller->openDocument();
    EXPECT_EQ(taken(), (Log { "sessionPersistence.saveCurrentMediaState" }));
    // Nothing was attached before this: the first choice was cancelled and the second left its
    // subtitle pending, so the entry comes from this command.
    EXPECT_EQ(recording.attachedSubtitleURLs, (Paths { subtitle }));

    // A file the panel offered beyond the policy's extensions is opened as
    // media, so it plays or says why it cannot.
    chosen = Paths { notes };
    controller->openDocument();
    EXPECT_EQ(taken(), (Log { "mediaReplacement.beginOpen notes.txt" }));
}

TEST_F(MediaCommands, PasteOpensLocalFilesOnlyAndAlertsForEachThatCannotBeOpened)
{
    make();
    show(std::nullopt);
    copyToClipboard({ file(b), file(subtitle) });
    controller->pasteMedia();
    EXPECT_EQ(taken(), (Log { "mediaReplacement.beginOpen b.mp4" }));
    EXPECT_EQ(recording.pendingDropSubtitleURLs, (Paths { subtitle })) << "attached once it has opened";

    // The second list shows that one web address spoils the whole paste, even next to a local file
    // that would open alone.
    for (const auto& nothing : { QList<QUrl> {}, QList<QUrl> { file(b), QUrl(QStringLiteral("https://x.org/c.mp4")) } }) {
        copyToClipboard(nothing, QStringLiteral("some text"));
        MenuItemState paste { "pasteMedia:", {}, "Paste", std::nullopt };
        EXPECT_FALSE(controller->validateMenuItem(paste));
        // The command is called although its menu item is disabled, since it has to refuse by
        // itself too.
        controller->pasteMedia();
        EXPECT_EQ(taken(), Log {});
    }

    // All three bad files have a media extension, so they get past the sorting by name and fail
    // only when resolved: a folder, a link to nothing and a file without read permission.
    std::filesystem::create_directory(folder / "x.mkv");
    std::filesystem::create_symlink(folder / "gone.mkv", folder / "dangling.mkv");
    std::ofstream(folder / "locked.mkv") << "x";
    std::filesystem::permissions(folder / "locked.mkv", std::filesystem::perms::none);
    // Removing the permission bits does not stop a process that may override them, such as root.
    // The locked file is therefore tried only when this guard tests true.
    const test::WithoutFileReadOverride asUser;
    show(a);
    for (const auto& bad : { folder / "x.mkv", folder / "dangling.mkv", folder / "locked.mkv" }) {
        if (bad.filename() == "locked.mkv" && !asUser)
            continue;
        copyToClipboard({ file(bad), file(subtitle) });
        controller->pasteMedia();
        const Log log = taken();
        // Exactly one entry means one alert and no attempt to open the file.
        ASSERT_EQ(log.size(), 1u) << bad;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the wording of the reason free.
        EXPECT_EQ(log[0].rfind("openError " + bad.filename().string() + ": ", 0), 0u) << log[0];
        EXPECT_TRUE(recording.pendingDropSubtitleURLs.empty()) << bad << ": nothing stays pending";
    }
    std::filesystem::permissions(folder / "locked.mkv", std::filesystem::perms::owner_all);
}

TEST_F(MediaCommands, StealthModeForgetsWhatWasWatchedAndGivesTheShownFileBackWhenItEnds)
{
    changePolicy([](auto& policy) { policy.experimental.stealthModeAvailable = true; });
    make();
    show(a);
    // The other file is placed in the recent documents, the last session and the journal, so that
    // each of the three has something to lose when the mode starts.
    store->noteRecentDocument(b);
    store->setLastMediaSession(SavedMediaSession { .url = b });
    MediaChangeHistory& journal = controller->history().journal();
    journal.record("Open Media", MediaSnapshot::empty, MediaSnapshot { .url = b });
    MenuItemState stealth { "toggleStealthMode:", {}, "Stealth Mode", std::nullopt };

    recording.isTransitioning = true;
    controller->toggleStealthMode();
    EXPECT_FALSE(controller->isStealthMode()) << "unchanged during an open";
    EXPECT_FALSE(controller->validateMenuItem(stealth));
    recording.isTransitioning = false;

    controller->toggleStealthMode();
    EXPECT_TRUE(controller->isStealthMode());
    EXPECT_TRUE(store->recentDocumentURLs().empty());
    EXPECT_EQ(journal.entryCount(), 0u);
    EXPECT_FALSE(store->lastMediaSession());
    EXPECT_TRUE(controller->validateMenuItem(stealth));
    EXPECT_EQ(stealth.checked, true);

    controller->toggleStealthMode();
    EXPECT_FALSE(controller->isStealthMode());
    // Only the shown file returns; b.mp4 was in this list before the mode began and stays
    // forgotten.
    EXPECT_EQ(store->recentDocumentURLs(), (Paths { a }));
    MenuItemState undo { "undoMediaChange:", {}, "Undo", std::nullopt };
    controller->validateMenuItem(undo);
    // The journal was empty while the mode was on, so this title comes from a new entry made for
    // the shown file when it ended. Validation writes the title into the item passed to it.
    EXPECT_EQ(undo.title, "Undo Open Media");
    ASSERT_TRUE(journal.undoDestination());
    controller->validateMenuItem(stealth);
    EXPECT_EQ(stealth.checked, false);
}

// MARK: - The replacement's drag candidate

TEST_F(MediaCommands, TheCandidateIsAFileThatResolvesAndIsNotPlayingAndOnlyItOpensOnADrop)
{
    // Only the media replacement is real here; the other coordinators still record, so alerts and
    // pending subtitles can be read as before.
    make(test::withMediaReplacement(test::recordingFactory(recording)));
    MediaReplacementCoordinating& replacement = controller->mediaReplacement();
    std::filesystem::create_directory(folder / "x.mkv");
    std::filesystem::create_symlink(folder / "gone.mkv", folder / "dangling.mkv");
    std::ofstream(folder / "locked.mkv") << "x";
    std::filesystem::permissions(folder / "locked.mkv", std::filesystem::perms::none);
    const test::WithoutFileReadOverride asUser;
    show(a);
    // The first three fail to resolve, while a.mp4 is refused because it is the file now playing.
    for (const auto& refused : { folder / "x.mkv", folder / "dangling.mkv", folder / "locked.mkv", a }) {
        if (refused.filename() == "locked.mkv" && !asUser)
            continue;
        root().setFileDragAcceptance(FileDragAcceptance::pending);
        EXPECT_FALSE(controller->beginFilesDragCandidate({ refused })) << refused;
        EXPECT_FALSE(replacement.hasDragCandidate()) << refused;
        // Unlike a paste of the same files, a drag that merely passes over the window is refused
        // silently.
        EXPECT_EQ(taken(), Log {}) << refused << ": no alert";
    }
    std::filesystem::permissions(folder / "locked.mkv", std::filesystem::perms::owner_all);

    // The candidate's playback tells what the file is.
    const auto recognize = [&] {
        // Stands in for the engine's own report: it copies the candidate's state, sets the kind to
        // video and calls the state callback. It needs a candidate begun beforehand, and a failed
        // assertion leaves only this lambda, not the test.
        const auto engine = replacement.dragCandidatePlayback();
        ASSERT_TRUE(engine);
        PlaybackState state = engine->state();
        state.mediaKind = MediaKind::video;
        engine->onStateChange()(state);
    };
    // Paused, the playing file is a candidate like any other.
    show(a, UserFacingPlaybackState::paused);
    EXPECT_TRUE(controller->beginFilesDragCandidate({ a }));
    EXPECT_EQ(root().dragAcceptance(), FileDragAcceptance::pending) << "until its playback knows the file";
    recognize();
    EXPECT_EQ(root().dragAcceptance(), FileDragAcceptance::accepted);
    EXPECT_FALSE(controller->acceptFilesDrop({ b })) << "not the candidate";
    // Dropping another file leaves the candidate in place, so the refusal after the cancel below
    // is due to the cancel and not to this drop.
    EXPECT_TRUE(replacement.hasDragCandidate());
    replacement.cancelDragCandidate();
    EXPECT_FALSE(controller->acceptFilesDrop({ a })) << "cancelled";

    EXPECT_TRUE(controller->beginFilesDragCandidate({ b, subtitle }));
    recognize();
    EXPECT_TRUE(controller->acceptFilesDrop({ b, subtitle }));
    // An accepted drop turns the candidate into the pending media, so the first is gone as soon as
    // the second exists, and the subtitle waits with it.
    EXPECT_FALSE(replacement.hasDragCandidate());
    EXPECT_TRUE(replacement.hasPendingMedia()) << "opening";
    EXPECT_EQ(recording.pendingDropSubtitleURLs, (Paths { subtitle }));
}

} // namespace
} // namespace orvan
