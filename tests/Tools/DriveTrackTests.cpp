// orvan-drive on the program's window with the two-tone clip: the track keys
// and their status messages, the Audio and Subtitles menus as a click opens
// them, a subtitle file attached through the panel and detached, and a saved
// audio choice applied to the file that opens.
#include "DriveRun.hpp"
#include "DriveScript.hpp"
#include "TestMedia.hpp"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace orvan {
namespace {

using test::DriveRun;
using test::driveWindow;
using test::keepCaptures;
using test::TestMedia;
using Strings = std::vector<std::string>;

// The index is the script line number, counted from 1 as in the trailing comments of the scripts
// below. at() throws when that line reported nothing, and the reference is good only while run
// lives.
const nlohmann::json& tracks(const DriveRun& run, int line) { return run.lines.at(line).at("tracks"); }
std::string status(const DriveRun& run, int line)
{
    // A null status becomes "(none)", so a missing message fails as a readable mismatch;
    // get<std::string>() on null would throw instead.
    const auto& text = tracks(run, line).at("status");
    return text.is_null() ? "(none)" : text.get<std::string>();
}

// One run serves all the checks, and each builds on the state the earlier lines left. Inserting a
// script line shifts every number used after it.
TEST(DriveTracks, KeysMenusAndAttachedFilesChangeTheTracksAndSayWhatTheyChose)
{
    QTemporaryDir output;
    const auto extra = TestMedia::externalSubtitles();
    // Line numbers matter below. The engine starts with subtitles hidden;
    // they are shown first, as a saved state would have left them.
    const std::string script = "size 960 540\n" // 1
                               "key t\n" // 2
                               "wait 0.4\n" // 3
                               "key shift+t\n" // 4
                               "wait 0.4\n" // 5
                               "key shift+t\n" // 6
                               "wait 0.4\n" // 7
                               "menu Audio audio-menu\n" // 8
                               "subtitles show\n" // 9
                               "key s\n" // 10
                               "wait 0.4\n" // 11
                               "key s\n" // 12
                               "wait 0.4\n" // 13
                               "attach "
        + extra.string() + "\n" // 14
                           "menu Subtitles subtitles-menu\n" // 15
                           "key shift+u\n" // 16
                           "wait 0.4\n" // 17
                           "key u\n" // 18
                           "wait 0.4\n" // 19
                           "detach\n" // 20
                           "window-capture detached\n"; // 21
    const auto run = driveWindow(TestMedia::tracks(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // This comes before the expectations, so an ASSERT that ends the test early further down does
    // not skip it.
    keepCaptures(output, "drive-tracks", { "audio-menu", "subtitles-menu", "detached" });

    // The message is read on the key's own line, the selected track on the wait after it: T goes
    // from 1 to 2 here, Shift+T back to 1 below.
    EXPECT_EQ(status(run, 2), "2. German: High");
    EXPECT_EQ(tracks(run, 3).at("audio"), 2);
    EXPECT_EQ(status(run, 4), "1. English: Low");
    EXPECT_EQ(tracks(run, 5).at("audio"), 1);
    // At the first track a step back changes nothing and says nothing new.
    EXPECT_EQ(tracks(run, 7).at("audio"), 1);
    EXPECT_EQ(status(run, 7), "1. English: Low");

    const auto audioMenu = run.lines.at(8).at("menu").get<Strings>();
    const auto heading = std::find(audioMenu.begin(), audioMenu.end(), "[Audio Track]");
    // The slice below starts at heading, so the test must stop here if the menu has no such entry.
    ASSERT_NE(heading, audioMenu.end()) << ::testing::PrintToString(audioMenu);
    EXPECT_EQ(Strings(heading, std::min(heading + 3, audioMenu.end())),
        (Strings { "[Audio Track]", "✓ English: Low", "German: High" }));
    const QImage menuPicture(output.filePath("out/audio-menu.png"));
    EXPECT_FALSE(menuPicture.isNull());

    EXPECT_EQ(status(run, 10), "Off");
    EXPECT_FALSE(tracks(run, 11).at("subtitlesVisible").get<bool>());
    EXPECT_EQ(status(run, 12), "English");
    EXPECT_TRUE(tracks(run, 13).at("subtitlesVisible").get<bool>());

    EXPECT_EQ(tracks(run, 14).at("subtitles"), (Strings { "English", "tracks-extra.srt" }));
    const auto subtitlesMenu = run.lines.at(15).at("menu").get<Strings>();
    // The tick shows that attaching also selected the file, as track 2. The steps below rely on
    // it: Shift+U goes from 2 to 1 and U returns to 2.
    EXPECT_NE(std::find(subtitlesMenu.begin(), subtitlesMenu.end(), "✓ tracks-extra.srt"), subtitlesMenu.end())
        << ::testing::PrintToString(subtitlesMenu);
    EXPECT_NE(std::find(subtitlesMenu.begin(), subtitlesMenu.end(), "Detach Attached Subtitles"), subtitlesMenu.end());
    EXPECT_EQ(status(run, 16), "1. English");
    EXPECT_EQ(tracks(run, 17).at("subtitle"), 1);
    EXPECT_EQ(tracks(run, 19).at("subtitle"), 2) << "U: the next one, the attached file";
    // rfind with position 0 matches only at the start, so the number is checked and the rest of
    // the message is left open.
    EXPECT_EQ(status(run, 18).rfind("2. ", 0), 0u) << status(run, 18);
    EXPECT_EQ(tracks(run, 20).at("subtitles"), (Strings { "English" }));
}

// The run starts on another clip, so the choice is stored before the file it belongs to is opened.
TEST(DriveTracks, ASavedAudioChoiceIsAppliedOnceTheOpenedFileListsItsTracks)
{
    QTemporaryDir output;
    const auto file = TestMedia::tracks();
    const std::string script = "remember " + file.string() + " audio 2\n" // 1
        + "open " + file.string() + "\n" // 2
        + "wait 0.5\n"; // 3
    const auto run = driveWindow(TestMedia::counterSmall(), script, output);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(tracks(run, 3).at("audio"), 2);
    // One selection reached the engine: the saved one.
    std::ifstream trace(output.filePath("out/trace.jsonl").toStdString());
    int selections = 0;
    for (std::string line; std::getline(trace, line);) {
        // With exceptions off, a line that is not JSON comes back discarded. That has to be tested
        // first, as value() throws on anything but an object.
        const auto record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded() && record.value("name", "") == "command.property"
            && record.at("payload").value("property", "") == "aid")
            ++selections;
    }
    // The count covers the whole trace, the first clip included. A default selection made before
    // the saved one would give 2, and an unreadable trace 0.
    EXPECT_EQ(selections, 1);
}

// The track requests are the program window's own, each with its words.
TEST(DriveTracks, TheTrackRequestsAreReadInTheWindowModeOnly)
{
    namespace A = tools::DriveAction;
    const auto parsed = [](const std::string& line, tools::DriveMode mode) {
        return tools::DriveScript::parse(line, mode);
    };
    const struct {
        const char* line;
        // Empty means the line must be refused. Among those rows are a relative path, a capture
        // name that climbs out of its folder, a surplus word and track 0, since tracks count from
        // 1.
        std::optional<A::Value> request;
    } cases[] = {
        { "menu Audio audio-menu", A::Menu { "Audio", "audio-menu" } },
        { "attach /films/extra.srt", A::Attach { "/films/extra.srt" } },
        { "detach", A::Detach {} },
        { "remember /films/a.mkv audio 2", A::Remember { "/films/a.mkv", 2 } },
        { "menu Audio", std::nullopt },
        { "menu Audio ../up", std::nullopt },
        { "attach extra.srt", std::nullopt },
        { "detach now", std::nullopt },
        { "remember /films/a.mkv audio 0", std::nullopt },
        { "remember /films/a.mkv video 2", std::nullopt },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.line);
        const auto script = parsed(each.line, tools::DriveMode::window);
        if (!each.request) {
            EXPECT_TRUE(std::holds_alternative<tools::DriveScriptError>(script));
            continue;
        }
        // std::get below would throw on the wrong alternative. A failure here ends the whole test,
        // not just this row.
        ASSERT_TRUE(std::holds_alternative<tools::DriveScript>(script));
        EXPECT_EQ(std::get<tools::DriveScript>(script).requests.at(0).action, *each.request);
        // The same line, just accepted, must fail in playback mode, and the message check shows
        // that the mode is the reason.
        const auto outside = parsed(each.line, tools::DriveMode::playback);
        ASSERT_TRUE(std::holds_alternative<tools::DriveScriptError>(outside));
        EXPECT_NE(std::get<tools::DriveScriptError>(outside).message.find("it needs --window"), std::string::npos);
    }
}

} // namespace
} // namespace orvan
