/*
 * Covers the report side of the analysis without an engine: time formatting, the analyzed range,
 * the choice of labels, the text layout and the writing of the file. Results are either gathered
 * by the observer or built by hand, turned into text by makeReport, and compared by line or with a
 * stored golden file. The last tests call writeReport on temporary folders to check naming,
 * collisions and a blocked folder.
 */
#include "SoundAnalysis/SpeechAnalysisExperiment.hpp"

#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace orvan {
namespace {

using Experiment = SpeechAnalysisExperiment;

// An unreadable file gives an empty string, so a missing golden file shows up as a mismatch and
// not as an exception.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Blank lines stay as empty entries, which keeps the indices true to the layout. The final line
// feed adds no entry of its own.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

TEST(SpeechAnalysisReport, TimesAreHoursMinutesSecondsAndMilliseconds)
{
    // 3725.5 is 1 × 3600 + 2 × 60 + 5.5, hence 01:02:05.500. Negative times are held at zero,
    // while NaN and both infinities give an em dash.
    const std::pair<double, const char*> cases[] = {
        { 3725.5, "01:02:05.500" },
        { -1, "00:00:00.000" },
        { 0.0005, "00:00:00.001" }, // halves away from zero
        { 0.0004, "00:00:00.000" },
        { 600, "00:10:00.000" },
        { 360000, "100:00:00.000" }, // hours go past two digits
        { std::nan(""), "\u2014" },
        { std::numeric_limits<double>::infinity(), "\u2014" },
        { -std::numeric_limits<double>::infinity(), "\u2014" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Experiment::formatTime(seconds), text) << seconds;
}

TEST(SpeechAnalysisReport, AnalyzedRangeStopsAtTenMinutes)
{
    // A duration of 700 is cut to 600 seconds, shown as 00:10:00.000. A NaN duration gives a range
    // of zero length here, not the dash formatTime would write.
    const std::pair<double, const char*> cases[] = {
        { 700, "Analyzed range: 00:00:00.000\u201300:10:00.000" },
        { 12.25, "Analyzed range: 00:00:00.000\u201300:00:12.250" },
        { std::nan(""), "Analyzed range: 00:00:00.000\u201300:00:00.000" },
        { -3, "Analyzed range: 00:00:00.000\u201300:00:00.000" },
    };
    for (const auto& [duration, line] : cases) {
        const std::string report = Experiment::makeReport(
            "/m/a.mkv", 1, duration, Experiment::analyzedDuration(duration), {}, {}, 0, 0);
        // The range is the fifth line of the report; at() throws if the report is shorter than
        // that.
        EXPECT_EQ(lines(report).at(4), line) << duration;
    }
}

TEST(SpeechAnalysisReport, KeepsTheFiveMostConfidentLabelsInTheClassifiersOrderOnTies)
{
    SpeechAnalysisObserver observer;
    // Seven labels go in. b and d tie at 0.5 and keep their order, g follows with 0.3, then c and
    // f tie at 0.2; a and e fall outside the five.
    observer.didProduce({ 0, 1,
        { { "a", 0.1 }, { "b", 0.5 }, { "c", 0.2 }, { "d", 0.5 }, { "e", 0.05 }, { "f", 0.2 }, { "g", 0.3 } } });
    // A window without labels must still be recorded, or its time line would be missing from the
    // report.
    observer.didProduce({ 1, 1, {} });
    ASSERT_EQ(observer.results.size(), 2u);
    const std::vector<SpeechAnalysisClassification> kept {
        { "b", 0.5 }, { "d", 0.5 }, { "g", 0.3 }, { "c", 0.2 }, { "f", 0.2 }
    };
    EXPECT_EQ(observer.results[0].classifications, kept);
    EXPECT_TRUE(observer.results[1].classifications.empty());

    // A result without labels keeps its time line and the empty line.
    const std::string report = Experiment::makeReport("/m/a.mkv", 1, 2, 2, {}, observer.results, 0, 0);
    const std::vector<std::string> all = lines(report);
    const auto second = std::find(all.begin(), all.end(), "00:00:01.000\u201300:00:02.000");
    ASSERT_NE(second, all.end());
    // The blank line follows the time line directly, and the timings come right after it because
    // this is the last window.
    EXPECT_EQ(*(second + 1), "");
    EXPECT_EQ(*(second + 2), "Audio extraction: 0.0 s");

    observer.didFail("first");
    observer.didFail("second");
    // Only the latest failure is kept.
    EXPECT_EQ(observer.failure, "second");
}

// The whole layout, byte for byte: blanks, dashes, padding and the final
// line feed.
TEST(SpeechAnalysisReport, MatchesTheGoldenReport)
{
    // The windows join at 1 s and end at 1 + 0.54 = 1.54 s, the duration passed below. Labels with
    // zero confidence are included on purpose, so the golden text also fixes how they are treated.
    const std::vector<SpeechAnalysisResult> results {
        { 0, 1, { { "speech", 0.86 }, { "silence", 0.12 }, { "noise", 0.02 }, { "tone", 0 } } },
        { 1, 0.54, { { "tone", 1 }, { "speech", 0 }, { "noise", 0 }, { "silence", 0 } } },
    };
    const std::string report = Experiment::makeReport("/media/Folder/Talk – Take 2.mkv", 3, 1.54, 1.54,
        { "tone", "speech", "silence", "noise" }, results, 1.26, 0.04);
    // The macro names the folder that holds report.txt. Any deliberate change to the layout has to
    // be made in that file as well.
    EXPECT_EQ(report, contents(std::filesystem::path(ORVAN_SOUND_ANALYSIS_GOLDEN) / "report.txt"));
}

TEST(SpeechAnalysisReport, ReportsAreNamedForTheFileAndTheTimeAndNeverReplaceEachOther)
{
    test::TemporaryFolder desktop;
    // A fixed time makes the file names predictable and lets the two reports collide.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    const auto first = Experiment::writeReport("one\n", "/a/Clip.mkv", desktop.path() / "Desktop", at);
    // The extension is not part of the name, so Clip.mp4 collides with Clip.mkv at the same second
    // and gets " 2" before ".txt". The first report must keep its text.
    const auto second = Experiment::writeReport("two\n", "/b/Clip.mp4", desktop.path() / "Desktop", at);
    const auto folder = desktop.path() / "Desktop" / "Sound Analysis Experiments";
    EXPECT_EQ(first, folder / "Clip \u2014 2026-03-04 05-06-07.txt");
    EXPECT_EQ(second, folder / "Clip \u2014 2026-03-04 05-06-07 2.txt");
    EXPECT_EQ(contents(first), "one\n");
    EXPECT_EQ(contents(second), "two\n");
}

TEST(SpeechAnalysisReport, AFileInTheFoldersPlaceFailsTheWrite)
{
    test::TemporaryFolder desktop;
    // A regular file already holds the name the report folder needs, so creating the directory
    // fails.
    desktop.file("Sound Analysis Experiments", "in the way");
    try {
        Experiment::writeReport("one\n", "/a/Clip.mkv", desktop.path(), QDateTime::currentDateTime());
        FAIL() << "the report was written";
    } catch (const ExperimentError& error) {
        // The kind is system, not mpv, because the failure comes from the file system and no
        // engine takes part.
        EXPECT_EQ(error.kind, ExperimentError::Kind::system);
        EXPECT_EQ(error.description(), "The folder “Sound Analysis Experiments” could not be created (Not a directory).");
    }
}

} // namespace
} // namespace orvan
