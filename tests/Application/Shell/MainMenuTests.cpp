// The main menu in the player window's title strip, on a fake playback:
// its menus and key equivalents, the menus filled as they open (recent
// documents, tracks, the Alt items and alternates), and the shortcuts with
// the strip hidden and beside the player's own keys.
#include "Application/Shell/MainMenu.hpp"
#include "FakePlaybackControlling.hpp"
#include "FakePlayer.hpp"
#include "Media/LocalMediaFileResolver.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Policy/AppPolicy.hpp"
#include "TemporaryFolder.hpp"
#include "Window/Chrome/PlayerWindow.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "WithMediaReplacement.hpp"
#include "WithNavigation.hpp"
#include "WithProjection.hpp"
#include "WithTrackSelection.hpp"
#include "WithVolume.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace orvan {
namespace {

// The visible items of a menu as "title|shortcut|enabled" lines, separators
// as "-".
std::vector<std::string> shown(const QMenu& menu)
{
    // Lines keep the order of the menu's actions, so a comparison with an expected list checks
    // positions as well as content.
    std::vector<std::string> lines;
    for (const QAction* each : menu.actions()) {
        // Hidden items stay in actions(), so without this the alternates and the Alt items would
        // be listed even when the user does not see them.
        if (!each->isVisible())
            continue;
        // Tested before the text is read, since a separator would otherwise come out as an item
        // without a title.
        if (each->isSeparator()) {
            lines.push_back("-");
            continue;
        }
        // toString() gives the portable form of the keys, which does not change with the locale.
        // Mute on M gives "Mute|M|on", and an item without a shortcut leaves the middle empty, as
        // in "Clear Menu||off".
        lines.push_back(each->text().toStdString() + "|" + each->shortcut().toString().toStdString() + "|"
            + (each->isEnabled() ? "on" : "off"));
    }
    return lines;
}

// Holds a real player window controller on a fake playback and a persistence store, with the main
// menu built on top. A test changes playback->values or held, opens a menu through open(), and
// reads the items back with shown() or item().
class StandInMenu : public ::testing::Test {
protected:
    StandInMenu()
    {
        // Both storage paths lie in the temporary folder, so recent documents start empty for each
        // test and nothing of the user's is touched.
        store = std::make_shared<PersistenceStore>(
            PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
        player = PlayerWindowController::create({ .playback = playback,
            .persistence = store,
            .coordinators = test::withProjection(test::withTrackSelection(test::withNavigation(test::withMediaReplacement(test::withVolume(PlayerCoordinatorFactory::standIns()))))) });
        makeMenu();
    }
    ~StandInMenu() override
    {
        // The menu was built on the window, the bar and the player, so it goes while they still
        // exist.
        menu.reset();
        // The policy is set through a static call and outlives the fixture. Putting the default
        // back keeps a test that offers stealth mode from changing the menus of the next one.
        AppPolicy::replaceConfiguration(AppPolicy::Configuration {});
    }

    // Builds the bar and the menu anew, so a test can call it again after changing what is read
    // during construction. The first call finds an empty optional and a null bar, and both
    // clean-up steps then do nothing.
    void makeMenu()
    {
        // Before the bar is deleted, because the old menu was built with a reference to it.
        menu.reset();
        delete bar;
        bar = new QMenuBar;
        player->playerWindow().titleStrip().setMenuBar(bar);
        // The lambda reads held each time it is called, so a test can change the modifiers without
        // building the menu again.
        menu.emplace(player->playerWindow(), *bar, *player, MainMenu::Commands {}, [this] { return held; });
    }
    // The menu as it shows when opened with the held modifiers.
    QMenu& open(const QString& title)
    {
        // The title has to name an existing menu, as the pointer is dereferenced unchecked.
        QMenu& opened = *menu->menu(title);
        // Called by hand in place of a popup, so the menu is filled and validated without a window
        // on the screen.
        menu->menuWillOpen(opened);
        return opened;
    }
    // Finds items by action name because titles repeat: "Half Size" belongs to two items in the
    // Video menu. The result is null when the menu has no such action, which some tests rely on.
    QAction* item(const QString& title, const std::string& action) { return MainMenu::item(*menu->menu(title), action); }

    test::TemporaryFolder folder;
    std::shared_ptr<PersistenceStore> store;
    // Shared with the player: tests write the state it reports into values and read what was asked
    // of it from calls().
    std::shared_ptr<test::FakePlaybackControlling> playback = std::make_shared<test::FakePlaybackControlling>();
    std::shared_ptr<PlayerWindowController> player;
    // A plain pointer, as the title strip becomes the bar's parent; makeMenu() deletes the old bar
    // itself before it makes another.
    QMenuBar* bar = nullptr;
    Qt::KeyboardModifiers held = Qt::NoModifier;
    // Optional so that it can be destroyed and built again at a chosen moment.
    std::optional<MainMenu> menu;
};

TEST_F(StandInMenu, NineMenusWithTheirKeyEquivalents)
{
    // These are the bar's own entries, in order. Open Recent, which other tests also reach by its
    // title, is not among them.
    std::vector<std::string> titles;
    for (const QAction* top : bar->actions())
        titles.push_back(top->text().toStdString());
    EXPECT_EQ(titles,
        (std::vector<std::string> { "Orvan", "File", "Edit", "View", "Playback", "Video", "Audio", "Subtitles",
            "Window" }));

    // Command is Ctrl, Option is Alt, Control is Meta.
    const struct {
        // The first two fields find the item, the last two are what it must show.
        const char* menu;
        const char* action;
        const char* title;
        const char* keys;
    } items[] = {
        { "File", "openDocument:", "Open…", "Ctrl+O" },
        { "File", "closeMediaOrAbout:", "Close Media", "Ctrl+W" },
        { "Orvan", "terminate:", "Quit Orvan", "Ctrl+Q" },
        { "Playback", "togglePlayPauseCommand:", "Play", "K" },
        { "Playback", "seekForwardLong:", "Forward 30s", "Shift+Right" },
        { "Playback", "previousFrame:", "Previous Frame", "," },
        { "Video", "resizeToHalfSize:", "Half Size", "Ctrl+0" },
        { "Video", "resizeToHalfSizeAndCenter:", "Half Size and Center", "Ctrl+Alt+0" },
        { "Video", "resizeToStrictHalfSize:", "Half Size", "Ctrl+Meta+0" },
        { "Video", "resizeToStrictHalfSizeAndCenter:", "Half Size and Center", "Ctrl+Meta+Alt+0" },
        { "Video", "resizeToPhysicalPixelsAndCenter:", "Match Physical Pixels and Center", "Ctrl+Alt+9" },
        { "Video", "toggleFullScreen:", "Full Screen", "F" },
        { "Video", "toggleProjection:", "Project to Secondary Display", "G" },
        { "View", "toggleControls:", "Hide Controls", "C" },
        { "Edit", "copy:", "Copy", "Ctrl+C" },
        { "Edit", "redoMediaChange:", "Redo", "Ctrl+Shift+Z" },
        { "Audio", "toggleMute:", "Mute", "M" },
        { "Subtitles", "toggleSubtitles:", "Show Subtitles", "S" },
        { "Window", "performMiniaturize:", "Minimize", "Ctrl+M" },
    };
    for (const auto& each : items) {
        const QAction* found = item(each.menu, each.action);
        // ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(found, nullptr) << each.action;
        EXPECT_EQ(found->text().toStdString(), each.title) << each.action;
        // Both sides are key sequences and the expected one is parsed as portable text, so neither
        // the locale nor the spelling of the keys matters.
        EXPECT_EQ(found->shortcut(), QKeySequence::fromString(each.keys, QKeySequence::PortableText))
            << each.action << " has " << found->shortcut().toString().toStdString();
    }
    // Dropped with the platform they belong to.
    EXPECT_EQ(item("Orvan", "hide:"), nullptr);
    EXPECT_EQ(item("Edit", "orderFrontCharacterPalette:"), nullptr);
}

// The bar at the strip's left end, every title in it, and the window's
// title beside it, still centred on a 720p window.
TEST_F(StandInMenu, TheMenuBarSitsAtTheLeftOfTheTitleStrip)
{
    PlayerWindow& window = player->playerWindow();
    window.setWindowTitle(QStringLiteral("counter-720p25.mp4"));
    window.resize(1280, 720);
    window.show();
    // Positions are read only once the window is on the screen, when its layout has been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const TitleStrip& strip = window.titleStrip();
    EXPECT_EQ(bar->parentWidget(), &strip);
    EXPECT_EQ(bar->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(bar->height(), TitleStrip::stripHeight);
    for (QAction* top : bar->actions()) {
        const QRect title = bar->actionGeometry(top);
        EXPECT_TRUE(bar->rect().contains(title)) << top->text().toStdString();
        EXPECT_GT(title.width(), 0) << top->text().toStdString();
    }
    EXPECT_GT(bar->width(), 300);
    EXPECT_GE(strip.titleRect().left(), bar->geometry().right());
    // QRect counts its last column as inside: a 1280 pixel window spans columns 0 to 1279, and the
    // whole-number middle of those is 639.
    EXPECT_EQ(strip.titleRect().center().x(), 640 - 1);
    EXPECT_EQ(strip.displayedTitle(), "counter-720p25.mp4");

    // A long title on a narrow window takes the room between bar and buttons.
    window.setWindowTitle(QStringLiteral("A film whose name is much too long for the middle of the strip.mp4"));
    window.resize(900, 500);
    EXPECT_GE(strip.titleRect().left(), bar->geometry().right());
    // Three buttons stand at the right end, so the title may use the columns up to 900 less three
    // button sizes. The final 1 is there because right() names the last column inside the
    // rectangle.
    EXPECT_EQ(strip.titleRect().right(), 900 - 3 * TitleStrip::buttonSize - 1);
    // How much of the name fits depends on the font, so the test asks only that some of it is
    // left.
    EXPECT_FALSE(strip.displayedTitle().isEmpty());
}

TEST_F(StandInMenu, StealthModeIsThereOnlyWhenThePolicyOffersItAsTheMenuIsBuilt)
{
    EXPECT_EQ(item("File", "toggleStealthMode:"), nullptr);
    AppPolicy::Configuration offering;
    offering.experimental.stealthModeAvailable = true;
    AppPolicy::replaceConfiguration(offering);
    // Still absent: the new policy leaves a menu that is already built as it was, and only
    // makeMenu() below brings the item in.
    EXPECT_EQ(item("File", "toggleStealthMode:"), nullptr);
    makeMenu();
    ASSERT_NE(item("File", "toggleStealthMode:"), nullptr);
    EXPECT_EQ(item("File", "toggleStealthMode:")->text(), "Stealth Mode");
}

TEST_F(StandInMenu, OpenRecentListsTheRecentDocumentsWithTheMissingOnesDisabled)
{
    // With no recent documents there is neither a separator nor anything to clear, so the one item
    // is disabled.
    EXPECT_EQ(shown(open("Open Recent")), (std::vector<std::string> { "Clear Menu||off" }));

    const auto kept = folder.path() / "kept.mp4";
    const auto gone = folder.path() / "gone.mp4";
    std::ofstream(kept) << "data";
    std::ofstream(gone) << "data";
    // Noted first and therefore listed second, as the newest document comes first.
    store->noteRecentDocument(gone);
    store->noteRecentDocument(kept);
    // Removed only after it was noted, so the store still lists it while the file can no longer be
    // found. The item stays visible but disabled.
    std::filesystem::remove(gone);
    EXPECT_EQ(shown(open("Open Recent")),
        (std::vector<std::string> { "kept.mp4||on", "gone.mp4||off", "-", "Clear Menu||on" }));

    // Closing enables every item again for its shortcut, which validates.
    menu->menuDidClose(*menu->menu("Open Recent"));
    // A disabled action ignores trigger(), so this depends on the item being enabled. The effect
    // is read from the store, not from the menu.
    item("Open Recent", "clearRecentDocuments:")->trigger();
    EXPECT_TRUE(store->recentDocumentURLs().empty());
}

TEST_F(StandInMenu, ATrackSectionNeedsTwoTracksOfItsKind)
{
    playback->values.state.url = "/clip.mkv";
    playback->values.state.audioTracks = { AudioTrack(1, "Stereo", "en") };
    // A single audio track adds nothing: these five lines are the menu's fixed part, and the next
    // check counts on that number.
    EXPECT_EQ(shown(open("Audio")),
        (std::vector<std::string> { "Louder|Up|on", "Quieter|Down|on", "Mute|M|on", "-",
            "Control Volume with Gestures||on" }));
    // Opening the menu also asks the playback to refresh its tracks, which the fake records as a
    // call.
    EXPECT_NE(std::find(playback->calls().begin(), playback->calls().end(), "refreshTrackList()"),
        playback->calls().end());

    playback->values.state.audioTracks = { AudioTrack(1, "Stereo", "en"), AudioTrack(2, "Commentary", "de") };
    const auto lines = shown(open("Audio"));
    // Skips the five fixed lines. What remains is a separator, the heading, two tracks, one more
    // line, and the two steps at positions 5 and 6, seven in all.
    const std::vector<std::string> section(lines.begin() + 5, lines.end());
    EXPECT_EQ(section.front(), "-");
    EXPECT_EQ(section[1], "Audio Track||off");
    EXPECT_EQ(section.size(), 7u) << ::testing::PrintToString(lines);
    // Neither track is selected: a step finds one either way.
    EXPECT_EQ(section[5], "Next Audio Track|T|on");
    EXPECT_EQ(section[6], "Previous Audio Track|Shift+T|on");
    // The tracks carry their ids.
    std::vector<qint64> ids;
    // Track items share one action name and differ in their data, so they are collected by name
    // here and not through item().
    for (const QAction* each : menu->menu("Audio")->actions()) {
        if (MainMenu::actionOf(*each) == "chooseAudioTrack:")
            ids.push_back(each->data().toLongLong());
    }
    EXPECT_EQ(ids.size(), 2u);

    playback->values.state.videoTracks = { VideoTrack(1, "Main", std::nullopt), VideoTrack(2, "Angle", std::nullopt) };
    // Track items come in as the menu opens, so the lookup below has to follow this call.
    open("Video");
    ASSERT_NE(item("Video", "previousVideoTrack:"), nullptr);
    EXPECT_EQ(item("Video", "previousVideoTrack:")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
}

TEST_F(StandInMenu, TheSelectedTrackIsCheckedAndAnItemChoosesItsTrackOnlyByAnIntegerID)
{
    playback->values.state.url = "/clip.mkv";
    playback->values.state.audioTracks = { AudioTrack(1, "Low", "eng"), AudioTrack(2, "High", "deu") };
    playback->values.state.selectedAudioTrackID = 1;
    // Reads the menu as it stands without opening it, and marks the checked track and any disabled
    // one.
    const auto tracks = [&] {
        std::vector<std::string> lines;
        for (const QAction* each : menu->menu("Audio")->actions()) {
            if (MainMenu::actionOf(*each) == "chooseAudioTrack:")
                lines.push_back(each->text().toStdString() + (each->isChecked() ? " ✓" : "")
                    + (each->isEnabled() ? "" : " (off)"));
        }
        return lines;
    };
    const auto lines = shown(open("Audio"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Audio Track||off"), lines.end());
    // The language code becomes a name in front of the track's own title: "eng" with "Low" reads
    // "English: Low".
    EXPECT_EQ(tracks(), (std::vector<std::string> { "English: Low ✓", "German: High" }));
    // Track 1 is selected and is the first, so there is no previous one: the step does not wrap
    // round to track 2.
    EXPECT_EQ(item("Audio", "previousAudioTrack:")->isEnabled(), false);

    // Starts at the last action so that the pointer is never null; the loop then replaces it with
    // the item of that title.
    QAction* german = menu->menu("Audio")->actions().back();
    for (QAction* each : menu->menu("Audio")->actions()) {
        if (each->text() == "German: High")
            german = each;
    }
    // Leaves only the calls that the two triggers below cause.
    playback->clearCalls();
    // Cleared first: an action keeps data that compares equal, and "2" does.
    german->setData(QVariant());
    // The text "2" could be converted to the number 2, yet it must choose no track, so the count
    // stays at 0.
    german->setData(QStringLiteral("2"));
    german->trigger();
    EXPECT_EQ(std::count(playback->calls().begin(), playback->calls().end(), "selectAudioTrack(2)"), 0);
    german->setData(QVariant());
    // The same number as a 64-bit integer is accepted, and the count goes from 0 to 1.
    german->setData(QVariant::fromValue<qint64>(2));
    german->trigger();
    EXPECT_EQ(std::count(playback->calls().begin(), playback->calls().end(), "selectAudioTrack(2)"), 1);
}

TEST_F(StandInMenu, AltShowsTheColourItemsAndTheHeldModifiersPickTheAlternates)
{
    const auto colour = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("Color: ") != std::string::npos; });
    };
    const auto halfSize = [&] { return MainMenu::item(*menu->menu("Video"), "resizeToHalfSize:")->isVisible(); };
    // Gives the action name of the first visible item whose name contains "HalfSize", or an empty
    // string if there is none. The four alternates share that part of the name, so the result
    // tells which one the modifiers picked.
    const auto visibleHalf = [&] {
        for (const QAction* each : menu->menu("Video")->actions()) {
            if (each->isVisible() && MainMenu::actionOf(*each).find("HalfSize") != std::string::npos)
                return MainMenu::actionOf(*each);
        }
        return std::string();
    };

    // Set before the menu opens, because opening it is what applies the held modifiers.
    held = Qt::AltModifier;
    EXPECT_EQ(colour(shown(open("Video"))), 2);
    EXPECT_EQ(visibleHalf(), "resizeToHalfSizeAndCenter:");
    held = Qt::NoModifier;
    EXPECT_EQ(colour(shown(open("Video"))), 0);
    EXPECT_TRUE(halfSize());
    // Meta picks the strict variant and Alt the centring one; together, as below, they pick the
    // variant that does both.
    held = Qt::MetaModifier;
    open("Video");
    EXPECT_EQ(visibleHalf(), "resizeToStrictHalfSize:");
    held = Qt::MetaModifier | Qt::AltModifier;
    open("Video");
    EXPECT_EQ(visibleHalf(), "resizeToStrictHalfSizeAndCenter:");
    // Match Physical Pixels has only the Alt alternate.
    EXPECT_EQ(MainMenu::item(*menu->menu("Video"), "resizeToPhysicalPixels:")->isVisible(), true);

    // Live, while the menu is open.
    QMenu& video = *menu->menu("Video");
    // The event carries the modifiers still down after the release, here Alt alone. The held field
    // still says Meta and Alt, so the change can come only from the event.
    QKeyEvent releaseMeta(QEvent::KeyRelease, Qt::Key_Meta, Qt::AltModifier);
    QCoreApplication::sendEvent(&video, &releaseMeta);
    EXPECT_EQ(visibleHalf(), "resizeToHalfSizeAndCenter:");
    QKeyEvent releaseAlt(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(&video, &releaseAlt);
    EXPECT_EQ(visibleHalf(), "resizeToHalfSize:");
    // Closing shows every alternate again. Qt ignores the shortcut of an invisible action, so an
    // alternate left hidden would lose its keys while the menu is closed.
    menu->menuDidClose(video);
    for (const QAction* each : video.actions())
        EXPECT_TRUE(each->isVisible()) << each->text().toStdString();
}

// A bare player key goes to the player's keys, not to the menu item with
// the same key, so it acts once and can be held.
TEST_F(StandInMenu, APlayerKeyIsThePlayersBeforeTheMenus)
{
    PlayerWindow& window = player->playerWindow();
    window.show();
    // Shortcuts belong to the active window, so without this wait the menu item could stay silent
    // for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A file playing, so that the menu's Play is enabled too.
    const auto clip = folder.path() / "clip.mp4";
    std::ofstream(clip) << "data";
    // The fake's state is filled in by hand in the lines that follow, so that it describes the
    // file just opened.
    player->open(clip, false, false);
    playback->values.state.url = clip;
    playback->values.state.mediaKind = MediaKind::video;
    playback->values.state.duration = 10;
    ASSERT_TRUE(MainMenu::item(*menu->menu("Playback"), "togglePlayPauseCommand:"));
    int fired = 0;
    QObject::connect(item("Playback", "togglePlayPauseCommand:"), &QAction::triggered, [&] { ++fired; });
    // Taken after the file was opened, so that the calls made by opening it are not counted as the
    // key's effect.
    const auto before = playback->calls().size();
    // QTest offers a key to the shortcuts before the widget gets it, so the menu item has a real
    // chance to fire here.
    QTest::keyClick(&window.rootView(), Qt::Key_K);
    // Both checks are needed: no trigger alone could mean that the key was lost, while the growing
    // call count shows that the player acted on it.
    EXPECT_EQ(fired, 0);
    EXPECT_GT(playback->calls().size(), before);
}

// A menu left open follows the playback: a new state revalidates it.
TEST_F(StandInMenu, AnOpenMenuIsRevalidatedWhenThePlaybackChanges)
{
    QMenu& playbackMenu = open("Playback");
    // Really shown this time, as revalidation concerns menus that are open on the screen.
    playbackMenu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&playbackMenu));
    QAction* next = item("Playback", "nextFrame:");
    ASSERT_NE(next, nullptr);
    // No file is playing yet, so there is no frame to step to.
    EXPECT_FALSE(next->isEnabled());
    int revalidations = 0;
    // Joins the two sides as a program would: the player reports that menus may be stale, and the
    // menu checks the ones that are open.
    player->setOnMenusNeedRevalidation([&] {
        ++revalidations;
        menu->revalidateOpenMenus();
    });
    PlaybackState state;
    state.url = "/media/clip.mp4";
    state.mediaKind = MediaKind::video;
    state.duration = 10;
    // The fake gets the state too, so that whoever asks the playback sees the same file as the one
    // handed to the player below.
    playback->values.state = state;
    player->handleActivePlaybackState(state, false, true);
    EXPECT_GE(revalidations, 1);
    // The same action as before changed in place; the menu was neither closed nor opened again.
    EXPECT_TRUE(next->isEnabled());
    playbackMenu.hide();
}

// Resolving a recent file touches the disk, which may hang on a dead mount:
// it happens only as Open Recent opens, once for each file, never on the
// playback's states, not even with the File menu open.
TEST(MainMenu, RecentFilesAreResolvedOnlyAsOpenRecentOpens)
{
    // Passes each question on to the real resolver and counts the resolutions, so the test sees
    // real answers together with their number.
    class CountingResolver final : public LocalMediaFileResolving {
    public:
        LocalMediaFileResolution resolve(const std::filesystem::path& path) const override
        {
            ++calls;
            return files.resolve(path);
        }
        bool refersToSameFile(const std::filesystem::path& a, const std::filesystem::path& b) const override
        {
            return files.refersToSameFile(a, b);
        }
        // Mutable because resolve() is const in the interface and still has to count.
        mutable int calls = 0;
        LocalMediaFileResolver files;
    };
    test::TemporaryFolder folder;
    const auto store = std::make_shared<PersistenceStore>(
        PersistenceStore::Storage { folder.path() / "Orvan.conf", folder.path() / "MediaStates" });
    for (const char* name : { "c.mp4", "gone.mp4", "a.mp4" }) {
        std::ofstream(folder.path() / name) << "data";
        store->noteRecentDocument(folder.path() / name);
    }
    // Deleted after it was noted, so it remains in the list and its resolution counts like the
    // others.
    std::filesystem::remove(folder.path() / "gone.mp4");
    const auto resolver = std::make_shared<CountingResolver>();
    const auto playback = std::make_shared<test::FakePlaybackControlling>();
    const auto player = PlayerWindowController::create({ .playback = playback,
        .persistence = store,
        .mediaFileResolver = resolver,
        .coordinators = test::withProjection(test::withTrackSelection(
            test::withNavigation(test::withMediaReplacement(test::withVolume(PlayerCoordinatorFactory::standIns()))))) });
    auto* bar = new QMenuBar;
    player->playerWindow().titleStrip().setMenuBar(bar);
    std::optional<MainMenu> menu(std::in_place, player->playerWindow(), *bar, *player, MainMenu::Commands {});
    // Connected so that every state fed in below can reach the open File menu; without it the
    // unchanged count would prove nothing.
    player->setOnMenusNeedRevalidation([&] { menu->revalidateOpenMenus(); });

    QMenu& recent = *menu->menu(QStringLiteral("Open Recent"));
    menu->menuWillOpen(recent);
    // One resolution for each of the three documents, the missing one included.
    EXPECT_EQ(resolver->calls, 3);
    EXPECT_EQ(shown(recent), (std::vector<std::string> { "a.mp4||on", "gone.mp4||off", "c.mp4||on", "-", "Clear Menu||on" }));
    menu->menuDidClose(recent);

    QMenu& file = *menu->menu(QStringLiteral("File"));
    file.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&file));
    PlaybackState state;
    state.url = folder.path() / "a.mp4";
    state.mediaKind = MediaKind::video;
    state.duration = 20;
    // Ten seconds of states, ten a second.
    for (int tick = 0; tick < 100; ++tick) {
        // Positions run from 0 to 9.9 seconds, so every state differs from the one before it.
        state.position = tick * 0.1;
        playback->values.state = state;
        player->handleActivePlaybackState(state, false, true);
    }
    file.hide();
    EXPECT_EQ(resolver->calls, 3);
    menu->menuWillOpen(recent);
    // The second opening resolves all three files again, 3 and 3 making 6. Answers are not kept
    // between openings, so a file that vanished meanwhile is noticed.
    EXPECT_EQ(resolver->calls, 6);
    // The callback dereferences the menu, so it is taken away before the menu is destroyed; the
    // player is shut down last.
    player->setOnMenusNeedRevalidation({});
    menu.reset();
    player->prepareForTermination();
}

// With the title strip (and its menu bar) hidden the window still has every
// item's shortcut.
TEST(MainMenu, ShortcutsWorkWhileTheBarIsHidden)
{
    // Shared with the fake player, which writes each performed action into it.
    auto log = std::make_shared<std::vector<std::string>>();
    test::FakePlayer player(log);
    QWidget& window = *player.window();
    auto* bar = new QMenuBar(&window);
    // Declared after the player and the bar, so it is destroyed before them.
    MainMenu menu(window, *bar, player, MainMenu::Commands {});
    bar->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    // The whole log is compared, so the shortcut must have acted exactly once.
    EXPECT_EQ(*log, (std::vector<std::string> { "perform openDocument:" }));

    // A shortcut whose validation refuses it now does nothing.
    player.disabledActions = { "exportFrame:" };
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    // The last entry is still the earlier one, so the refused export was not performed.
    EXPECT_EQ(log->back(), "perform openDocument:");
}

} // namespace
} // namespace orvan
