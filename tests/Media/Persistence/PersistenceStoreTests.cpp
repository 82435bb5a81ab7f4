/*
 * Drives a PersistenceStore over real files in a temporary folder and checks what it reads back,
 * often through a second store made over the same files. Settings, recent documents, the last
 * session and the window frame share one INI file, while the state of a media file goes into a
 * JSON file of its own in a separate folder. A test writes through the store or edits the files
 * behind it, replaces the store, and then reads. Several tests also compare inode numbers to tell
 * whether a file was rewritten.
 */
#include "FileClock.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Media/Persistence/RectangleText.hpp"
#include "Platform/Files/FileIdentity.hpp"
#include "Policy/AppPolicy.hpp"
#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QSettings>

#include <fstream>
#include <limits>
#include <regex>
#include <sys/stat.h>

namespace orvan {
namespace {

using std::filesystem::path;

// The fixture owns the folder and the current store. Tests use store_ directly, and the pointer is
// null between store_.reset() and relaunch().
class PersistenceStoreTest : public ::testing::Test {
protected:
    // The configuration is global to the process. Restoring it here covers a test that stops early
    // at a failed ASSERT, so a changed maximum does not reach later tests.
    ~PersistenceStoreTest() override { AppPolicy::replaceConfiguration(AppPolicy::builtInConfiguration()); }

    // Built from folder_ on each call, so all stores of one test address the same two places.
    PersistenceStore::Storage storage() const { return { folder_ / "config" / "Orvan.conf", folder_ / "state" / "MediaStates" }; }

    // The next launch: a store made afresh over the same files.
    void relaunch() { store_ = std::make_unique<PersistenceStore>(storage()); }

    // A value put in the settings file from outside, as by hand.
    void storeOutside(const char* key, const QVariant& value)
    {
        // The old store goes before the file is edited, so nothing it may still hold can mix with
        // the outside value.
        store_.reset();
        {
            // The inner scope matters: QSettings writes pending changes at the latest in its
            // destructor, so the value is in the file before relaunch() opens it.
            QSettings settings(QString::fromStdString(storage().settingsFile.string()), QSettings::IniFormat);
            settings.setValue(key, value);
        }
        relaunch();
    }

    // The content is a placeholder by default; a test passes its own where the bytes matter.
    path file(const std::string& name, const std::string& content = "media") { return folder_.file(name, content); }

    std::vector<path> stateFiles() const
    {
        std::vector<path> files;
        // With an error code a folder that does not exist yet yields an empty list instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(storage().mediaStateFolder, error))
            files.push_back(entry.path());
        return files;
    }

    // Starts from the built-in configuration, so just this one limit differs. It replaces the
    // global configuration and leaves the current store in place.
    void setMaximumRecentDocumentCount(std::int64_t count)
    {
        auto configuration = AppPolicy::builtInConfiguration();
        configuration.persistence.maximumRecentDocumentCount = count;
        AppPolicy::replaceConfiguration(configuration);
    }

    // Must stay declared before store_: the store's initializer calls storage(), which reads
    // folder_, and destruction in reverse order ends the store while its folder still exists.
    test::TemporaryFolder folder_;
    std::unique_ptr<PersistenceStore> store_ = std::make_unique<PersistenceStore>(storage());
};

TEST_F(PersistenceStoreTest, AFreshStoreReadsTheDefaults)
{
    EXPECT_EQ(store_->volume(), 100);
    EXPECT_EQ(store_->projectionDisplayID(), std::nullopt);
    EXPECT_FALSE(store_->isStealthMode());
    // Both gesture defaults belong to the policy, so they are compared with it rather than with a
    // fixed value.
    EXPECT_EQ(store_->isPlaybackGestureControlEnabled(), AppPolicy::Playback::Gesture::isEnabledByDefault());
    EXPECT_EQ(store_->isVolumeGestureControlEnabled(), AppPolicy::Volume::Gesture::isEnabledByDefault());
    EXPECT_FALSE(store_->showsTotalTime());
    EXPECT_TRUE(store_->showsTimeScale());
    EXPECT_EQ(store_->lastMediaSession(), std::nullopt);
    EXPECT_TRUE(store_->recentDocumentURLs().empty());
    EXPECT_EQ(store_->frameExportFormat(), FrameExportFormat::jpeg);
    EXPECT_EQ(store_->frameExportJPEGQuality(), FrameExportJPEGQuality::high);
    EXPECT_EQ(store_->windowFrame({ QRectF(0, 0, 1920, 1080) }), std::nullopt);
    // Comes last so that it covers all the reads above.
    EXPECT_FALSE(std::filesystem::exists(storage().settingsFile)) << "reading writes nothing";
}

TEST_F(PersistenceStoreTest, VolumeIsHeldToItsRangeWhenWrittenAndReadAsStored)
{
    // NaN has no place in the range and goes to the lower bound, 0, not to the default of 100.
    // 42.5 shows that fractions are kept.
    const std::pair<double, double> written[] = { { 150, 100 }, { -5, 0 }, { std::numeric_limits<double>::quiet_NaN(), 0 }, { 42.5, 42.5 } };
    for (const auto& [value, stored] : written) {
        store_->setVolume(value);
        EXPECT_EQ(store_->volume(), stored) << value;
    }
    // The range is applied by the setter alone. Reading does not clamp, so 250 stays 250.
    storeOutside("volume", 250);
    EXPECT_EQ(store_->volume(), 250) << "a number stored outside reads back unchanged";
    // Text that is no number, or a number that is not finite, reads as the default of 100 instead.
    for (const char* bad : { "loud", "nan", "inf", "" }) {
        storeOutside("volume", QString::fromLatin1(bad));
        EXPECT_EQ(store_->volume(), 100) << bad;
    }
}

TEST_F(PersistenceStoreTest, ExportChoicesReadOnlyExactStoredValues)
{
    // Both choices differ from the defaults, jpeg and high, so a value that was lost would show.
    store_->setFrameExportFormat(FrameExportFormat::png);
    store_->setFrameExportJPEGQuality(FrameExportJPEGQuality::low);
    relaunch();
    EXPECT_EQ(store_->frameExportFormat(), FrameExportFormat::png);
    EXPECT_EQ(store_->frameExportJPEGQuality(), FrameExportJPEGQuality::low);
    // The match is exact: "PNG" in capitals is not the stored form of png. The fallback is the
    // default, not the png chosen earlier.
    storeOutside("frameExportFormat", "PNG");
    storeOutside("frameExportJPEGQuality", 75);
    EXPECT_EQ(store_->frameExportFormat(), FrameExportFormat::jpeg);
    EXPECT_EQ(store_->frameExportJPEGQuality(), FrameExportJPEGQuality::high);

    // Parsing gives no value for an unknown input, and a number is not rounded to a neighbouring
    // quality: 20 is veryLow, while 75 is nothing.
    EXPECT_EQ(frameExportFormat("JPEG"), std::nullopt);
    EXPECT_EQ(frameExportJPEGQuality(75), std::nullopt);
    EXPECT_EQ(frameExportJPEGQuality(20), FrameExportJPEGQuality::veryLow);
    EXPECT_EQ(title(FrameExportJPEGQuality::veryLow), "Very Low");
    EXPECT_EQ(compressionQuality(FrameExportJPEGQuality::medium), 0.6);
    EXPECT_EQ(filenameExtension(FrameExportFormat::jpeg), "jpg");
}

TEST_F(PersistenceStoreTest, SwitchesAndTheProjectionDisplayReadBackAtTheNextLaunch)
{
    // Stealth mode, total time and the time scale take the opposite of their defaults, so a switch
    // that was not stored would read back wrong.
    store_->setStealthMode(true);
    store_->setPlaybackGestureControlEnabled(false);
    store_->setVolumeGestureControlEnabled(false);
    store_->setShowsTotalTime(true);
    store_->setShowsTimeScale(false);
    // 4294967294 does not fit a signed 32-bit integer, so this checks that the identifier survives
    // as an unsigned one.
    store_->setProjectionDisplayID(0xfffffffe);
    relaunch();
    EXPECT_TRUE(store_->isStealthMode());
    EXPECT_FALSE(store_->isPlaybackGestureControlEnabled());
    EXPECT_FALSE(store_->isVolumeGestureControlEnabled());
    EXPECT_TRUE(store_->showsTotalTime());
    EXPECT_FALSE(store_->showsTimeScale());
    EXPECT_EQ(store_->projectionDisplayID(), 0xfffffffeu);

    store_->setProjectionDisplayID(std::nullopt);
    relaunch();
    EXPECT_EQ(store_->projectionDisplayID(), std::nullopt);
    // 4294967298 is 2^32 + 2, which leaves 2 once the upper bits are dropped.
    storeOutside("projectionDisplayID", QString("4294967298"));
    EXPECT_EQ(store_->projectionDisplayID(), 2u) << "the low 32 bits";
    storeOutside("showsTimeScale", "perhaps");
    EXPECT_TRUE(store_->showsTimeScale()) << "what is no boolean reads as the default";
}

TEST_F(PersistenceStoreTest, TheLastSessionReadsBackOrIsRemoved)
{
    // The frame text contains braces, commas and spaces, which must pass through both the JSON and
    // the INI escaping.
    const SavedMediaSession session { file("films/one.mkv"), { .position = 61.25, .audioTrackID = 2 }, "{{120, 96}, {1280, 748}}" };
    store_->setLastMediaSession(session);
    relaunch();
    EXPECT_EQ(store_->lastMediaSession(), session);

    // JSON has no infinity, so this session cannot be encoded. The write is dropped as a whole,
    // unlike the nullopt below, which removes the stored session.
    store_->setLastMediaSession(SavedMediaSession { session.url, { .position = std::numeric_limits<double>::infinity() }, "" });
    EXPECT_EQ(store_->lastMediaSession(), session) << "what cannot be encoded leaves the previous session";

    store_->setLastMediaSession(std::nullopt);
    relaunch();
    EXPECT_EQ(store_->lastMediaSession(), std::nullopt);

    // A QByteArray keeps its type in the INI file, so this value is rejected for its missing key
    // and not for its type.
    storeOutside("lastMediaSession", QByteArray(R"({"url":"file:///a.mp4","mediaState":{"position":1}})"));
    EXPECT_EQ(store_->lastMediaSession(), std::nullopt) << "no \"windowFrame\", no session";
    // All three keys are present here. What differs from a readable session is that the value is
    // stored as a string and not as bytes.
    storeOutside("lastMediaSession", QString(R"({"url":"file:///a.mp4","mediaState":{"position":1},"windowFrame":""})"));
    EXPECT_EQ(store_->lastMediaSession(), std::nullopt) << "text where data belongs counts as absent";
}

TEST_F(PersistenceStoreTest, RecentDocumentsAreListedNewestFirstWithoutDuplicates)
{
    store_->noteRecentDocument("/films/a.mp4");
    store_->noteRecentDocument("/films/b.mp4");
    // The path is standardized before it is compared: "/films/x/../a.mp4" is "/films/a.mp4", so
    // the existing entry moves to the front.
    store_->noteRecentDocument("/films/x/../a.mp4");
    // The outer parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(store_->recentDocumentURLs(), (std::vector<path> { "/films/a.mp4", "/films/b.mp4" }));
    store_->noteRecentDocument("/films/./b.mp4");
    EXPECT_EQ(store_->recentDocumentURLs(), (std::vector<path> { "/films/b.mp4", "/films/a.mp4" }));

    // The list holds b and a before the loop. Nine more files make eleven against a limit of ten,
    // so a, the oldest, is dropped and b becomes the last.
    for (int i = 0; i < 9; ++i)
        store_->noteRecentDocument("/films/" + std::to_string(i) + ".mp4");
    relaunch();
    const auto urls = store_->recentDocumentURLs();
    // Has to be an ASSERT, because front() and back() on an empty vector are undefined.
    ASSERT_EQ(urls.size(), 10u) << "the eleventh file drops the oldest";
    EXPECT_EQ(urls.front(), path("/films/8.mp4"));
    EXPECT_EQ(urls.back(), path("/films/b.mp4"));

    store_->clearRecentDocuments();
    relaunch();
    EXPECT_TRUE(store_->recentDocumentURLs().empty());
}

TEST_F(PersistenceStoreTest, AMaximumOfZeroOrLessKeepsNoRecentDocument)
{
    // A negative maximum must act like zero and not turn into a huge size. The store already
    // exists when the policy changes, so the limit has to be looked up in use and not kept from
    // construction.
    for (const std::int64_t maximum : { 0, -1 }) {
        setMaximumRecentDocumentCount(maximum);
        store_->noteRecentDocument("/films/a.mp4");
        EXPECT_TRUE(store_->recentDocumentURLs().empty()) << maximum;
    }
}

TEST_F(PersistenceStoreTest, RelocationReplacesTheEntryInPlace)
{
    // Noted from c to a, so the list reads a, b, c and the entry relocated first is the one in the
    // middle.
    for (const char* name : { "/f/c.mp4", "/f/b.mp4", "/f/a.mp4" })
        store_->noteRecentDocument(name);
    store_->relocateRecentDocument("/f/./b.mp4", "/g/b.mp4");
    EXPECT_EQ(store_->recentDocumentURLs(), (std::vector<path> { "/f/a.mp4", "/g/b.mp4", "/f/c.mp4" }));
    // Renaming c to a gives a, g/b, a. The later duplicate goes and the first keeps its place.
    store_->relocateRecentDocument("/f/c.mp4", "/f/a.mp4");
    EXPECT_EQ(store_->recentDocumentURLs(), (std::vector<path> { "/f/a.mp4", "/g/b.mp4" })) << "onto an entry already listed: the earlier stays";
    // Here the renamed entry comes before its duplicate: g/b, g/b becomes a single g/b.
    store_->relocateRecentDocument("/f/a.mp4", "/g/b.mp4");
    EXPECT_EQ(store_->recentDocumentURLs(), (std::vector<path> { "/g/b.mp4" }));
}

TEST_F(PersistenceStoreTest, NetworkURLsNeverComeBackFromTheRecentDocuments)
{
    // The list is stored as a JSON array of URLs. An entry that is no file URL is skipped by
    // itself, and the rest of the list stays usable.
    storeOutside("recentDocuments", QByteArray(R"(["https://example.com/a.mp4","file:///films/b.mp4"])"));
    EXPECT_EQ(store_->recentDocumentURLs(), std::vector<path> { "/films/b.mp4" });
    storeOutside("recentDocuments", QByteArray("not json"));
    EXPECT_TRUE(store_->recentDocumentURLs().empty());
    store_->noteRecentDocument("/films/c.mp4");
    EXPECT_EQ(store_->recentDocumentURLs(), std::vector<path> { "/films/c.mp4" }) << "an unreadable list starts afresh";
}

TEST_F(PersistenceStoreTest, WindowFrameMustBeAProperFrameOnAScreen)
{
    // The screens lie side by side, covering x from 0 to 1920 and from 1920 to 3200. The first
    // begins at y 27.
    const std::vector<QRectF> screens { QRectF(0, 27, 1920, 1053), QRectF(1920, 0, 1280, 1024) };
    store_->saveWindowFrame(QRectF(120, 96, 1280, 748));
    relaunch();
    EXPECT_EQ(store_->windowFrame(screens), QRectF(120, 96, 1280, 748));
    // With no screen to stand on, even a proper stored frame is refused.
    EXPECT_EQ(store_->windowFrame({}), std::nullopt);

    // A partial overlap is enough: the frame at (-100, -100) ends at (50, 50) and shows 50 by 23
    // on the first screen. The one at x -400 ends at -100 and touches none, and 5000 lies beyond
    // 3200. Sides that are zero, negative, not finite or as long as 200000 fail even at an origin
    // on a screen, as does text left over after the frame.
    const struct {
        const char* text;
        bool fits;
    } cases[] = {
        { "{{2000, 100}, {300.5, 200}}", true },
        { "{{-100, -100}, {150, 150}}", true },
        { "{{5000, 100}, {300, 200}}", false },
        { "{{-400, 100}, {300, 200}}", false },
        { "{{100, 100}, {0, 200}}", false },
        { "{{100, 100}, {300, -1}}", false },
        { "{{100, 100}, {300, 200000}}", false },
        { "{{100, 100}, {nan, 200}}", false },
        { "{{100, 100}, {inf, 200}}", false },
        { "{{100, 100}, {300, 200}} x", false },
        { "{100, 100, 300, 200}", false },
        { "", false },
    };
    for (const auto& entry : cases) {
        storeOutside("windowFrame", QString::fromLatin1(entry.text));
        EXPECT_EQ(store_->windowFrame(screens).has_value(), entry.fits) << entry.text;
    }
    // Reading tolerates missing and extra spaces, while writing has one fixed form. Whole numbers
    // are written without a decimal point.
    EXPECT_EQ(RectangleText::read(" {{1.5,2},{3 , 4}} "), QRectF(1.5, 2, 3, 4));
    EXPECT_EQ(RectangleText::text(QRectF(-3, 0.25, 1280, 720)), "{{-3, 0.25}, {1280, 720}}");
}

TEST_F(PersistenceStoreTest, MediaStateFollowsTheFileAndNotItsName)
{
    // The state is filed under the identity of the file, so it is found by what the path leads to,
    // not by how the path is spelled.
    const path movie = file("films/movie.mp4");
    const SavedMediaState state { .position = 12.5, .subtitleTrackID = 3, .attachedSubtitleURLs = { file("films/movie.srt") } };
    store_->saveMediaState(state, movie);
    const auto files = stateFiles();
    ASSERT_EQ(files.size(), 1u);
    // The name is 64 hexadecimal digits between fixed parts and shows nothing of the media's own
    // name.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex("media\\.[0-9a-f]{64}\\.json")));

    std::filesystem::create_directories(folder_ / "elsewhere");
    const path moved = folder_ / "elsewhere" / "renamed.mp4";
    std::filesystem::rename(movie, moved);
    relaunch();
    EXPECT_EQ(store_->mediaState(moved), state) << "a rename and a move keep the state";

    const path copy = folder_ / "films" / "copy.mp4";
    std::filesystem::copy_file(moved, copy);
    // Equal content does not count: the copy has an identity of its own. The hard link below is a
    // second name of the same file and so finds the state.
    EXPECT_EQ(store_->mediaState(copy), std::nullopt) << "a copy is another file";
    std::filesystem::create_hard_link(moved, folder_ / "films" / "link.mp4");
    EXPECT_EQ(store_->mediaState(folder_ / "films" / "link.mp4"), state);

    // This file is never created, so there is no identity to take and the path serves as the key.
    // The folder "x" does not exist either, so the ".." is resolved in the text of the path.
    const path gone = folder_ / "gone.mp4";
    store_->saveMediaState({ .position = 3 }, gone);
    EXPECT_EQ(store_->mediaState(folder_ / "x" / ".." / "gone.mp4"), SavedMediaState { .position = 3 }) << "filed under its standardized path";
}

TEST_F(PersistenceStoreTest, AFileRecreatedAtTheSamePathDoesNotInheritTheState)
{
    // A file system may give the inode number of a removed file to the next one, so the number
    // alone cannot tell the two apart. The birth time does.
    const path movie = file("movie.mp4");
    const auto identity = FileIdentity::of(movie);
    ASSERT_TRUE(identity);
    if (!identity->birthTime)
        GTEST_SKIP() << "the file system records no birth time";
    store_->saveMediaState({ .position = 12.5 }, movie);
    std::filesystem::remove(movie);
    // File timestamps advance in coarse steps. Without the wait the new file could get the same
    // birth time as the old one, and the test would fail by chance.
    ASSERT_TRUE(test::waitForFileClockPast(movie.parent_path(), identity->birthTime->seconds, identity->birthTime->nanoseconds));
    file("movie.mp4", "new media");
    EXPECT_EQ(store_->mediaState(movie), std::nullopt);
}

TEST_F(PersistenceStoreTest, SettingsAreWrittenOnlyWhenTheyChange)
{
    // A save puts a new file in place of the old one, so a changed inode number means a rewrite
    // and an equal one means none.
    const auto inode = [this] {
        struct stat status { };
        ::stat(storage().settingsFile.c_str(), &status);
        return status.st_ino;
    };
    store_->setVolume(35);
    store_->setShowsTotalTime(true);
    store_->setFrameExportJPEGQuality(FrameExportJPEGQuality::low);
    store_->noteRecentDocument("/films/a.mp4");
    store_->saveWindowFrame(QRectF(10, 20, 640, 360.5));
    const auto written = inode();
    relaunch(); // the values now come back from the file as text
    store_->setVolume(35);
    store_->setShowsTotalTime(true);
    store_->setFrameExportJPEGQuality(FrameExportJPEGQuality::low);
    store_->noteRecentDocument("/films/a.mp4");
    store_->saveWindowFrame(QRectF(10, 20, 640, 360.5));
    // No display was ever stored, so removing it changes nothing and must not cause a write
    // either.
    store_->setProjectionDisplayID(std::nullopt);
    EXPECT_EQ(inode(), written) << "the settings file was rewritten";
    // The counterpart: a real change does alter the inode number, which shows that the comparison
    // above can detect a rewrite.
    store_->setVolume(36);
    EXPECT_NE(inode(), written);
}

TEST_F(PersistenceStoreTest, MediaStateIsWrittenOnlyWhenItChangesAndNeverWhenItCannotBeEncoded)
{
    const path movie = file("movie.mp4");
    store_->saveMediaState({ .position = 12.5 }, movie);
    // at() throws when no state file was written, which fails the test here and not at a later
    // line.
    const auto stateFile = stateFiles().at(0);
    struct stat before { };
    ::stat(stateFile.c_str(), &before);
    store_->saveMediaState({ .position = 12.5 }, movie);
    struct stat after { };
    ::stat(stateFile.c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged state is not rewritten";

    // NaN cannot be written as JSON. The save is dropped and the file with 12.5 stays, and the
    // next proper state is stored as usual.
    store_->saveMediaState({ .position = std::numeric_limits<double>::quiet_NaN() }, movie);
    EXPECT_EQ(store_->mediaState(movie), SavedMediaState { .position = 12.5 });
    store_->saveMediaState({ .position = 13 }, movie);
    EXPECT_EQ(store_->mediaState(movie), SavedMediaState { .position = 13 });
}

TEST_F(PersistenceStoreTest, EverythingWrittenReadsBackAtTheNextLaunch)
{
    const path movie = file("movie.mp4");
    store_->setVolume(35);
    store_->setShowsTotalTime(true);
    store_->setFrameExportJPEGQuality(FrameExportJPEGQuality::maximum);
    store_->noteRecentDocument(movie);
    store_->saveWindowFrame(QRectF(10, 20, 640, 360));
    store_->saveMediaState({ .position = 4, .isAtEnd = true, .preferredSpeed = 1.5, .subtitlesVisible = false }, movie);
    store_->setLastMediaSession(SavedMediaSession { movie, { .position = 4 }, "{{10, 20}, {640, 360}}" });
    // Assigning in relaunch() makes the new store before it destroys the old one. The explicit
    // reset ends the old store first, as when a program has quit.
    store_.reset();
    relaunch();
    EXPECT_EQ(store_->volume(), 35);
    EXPECT_TRUE(store_->showsTotalTime());
    EXPECT_EQ(store_->frameExportJPEGQuality(), FrameExportJPEGQuality::maximum);
    EXPECT_EQ(store_->recentDocumentURLs(), std::vector<path> { movie });
    // The screen differs from those in the other tests. The frame spans x 10 to 650 and y 20 to
    // 380, so it fits on 800 by 600.
    EXPECT_EQ(store_->windowFrame({ QRectF(0, 0, 800, 600) }), QRectF(10, 20, 640, 360));
    EXPECT_EQ(store_->mediaState(movie), (SavedMediaState { .position = 4, .isAtEnd = true, .preferredSpeed = 1.5, .subtitlesVisible = false }));
    EXPECT_EQ(store_->lastMediaSession(), (SavedMediaSession { movie, { .position = 4 }, "{{10, 20}, {640, 360}}" }));
}

TEST_F(PersistenceStoreTest, JunkSettingsReadAsDefaultsAndAreReplacedByWhatIsWritten)
{
    store_.reset();
    file("config/Orvan.conf", std::string("\x00\xff[[[=\n\x01volume=\x80\x81[General\n=", 30));
    relaunch();
    EXPECT_EQ(store_->volume(), 100);
    EXPECT_TRUE(store_->recentDocumentURLs().empty());
    // Writing over the unreadable file must leave one that the next store can parse, so both
    // values are checked after another launch.
    store_->setVolume(20);
    store_->noteRecentDocument("/films/a.mp4");
    relaunch();
    EXPECT_EQ(store_->volume(), 20);
    EXPECT_EQ(store_->recentDocumentURLs(), std::vector<path> { "/films/a.mp4" });
}

TEST_F(PersistenceStoreTest, ABadStateFileIsNoStateAndBlocksNothing)
{
    const path movie = file("movie.mp4");
    store_->saveMediaState({ .position = 12.5 }, movie);
    const path stateFile = stateFiles().at(0);
    // Ten bytes cut the JSON short, so it no longer parses and counts as no state rather than as a
    // partial one.
    std::filesystem::resize_file(stateFile, 10);
    EXPECT_EQ(store_->mediaState(movie), std::nullopt) << "truncated";

    std::filesystem::remove(stateFile);
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo(stateFile.c_str(), 0600), 0);
    EXPECT_EQ(store_->mediaState(movie), std::nullopt) << "a FIFO is read without blocking";
    store_->saveMediaState({ .position = 13 }, movie);
    EXPECT_EQ(store_->mediaState(movie), SavedMediaState { .position = 13 }) << "and replaced by the next save";

    std::filesystem::remove(stateFile);
    // The regular file from the last save is swapped for a folder, which a save cannot replace.
    // The state of 14 is then simply not kept, without an exception.
    std::filesystem::create_directory(stateFile);
    EXPECT_EQ(store_->mediaState(movie), std::nullopt) << "a folder";
    store_->saveMediaState({ .position = 14 }, movie);
    EXPECT_TRUE(std::filesystem::is_directory(stateFile)) << "a folder is left alone";
    EXPECT_EQ(store_->mediaState(movie), std::nullopt);
}

} // namespace
} // namespace orvan
