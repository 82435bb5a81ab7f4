/*
 * Runs the complete analysis with the real libmpv engine on clips generated during the test. The
 * path goes from a media file and track number through temporary audio to a report in the desktop
 * folder, or to an ExperimentError. Both tests also check that the temporary directory is empty
 * afterwards, whether the run succeeded or failed.
 */
#include "SoundAnalysis/SpeechAnalysisExperiment.hpp"

#include "Platform/Threads/Clock.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "SpeechClip.hpp"
#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvan {
namespace {

using Experiment = SpeechAnalysisExperiment;

// Redirects the temporary and desktop directories into a test folder, so nothing lands in the
// user's own. The folder must stay declared before environment, whose initializer builds paths
// from it.
struct Analysis {
    test::TemporaryFolder folder;
    SpeechAnalysisEnvironment environment {
        .engine = &LibMPVClientAPI::shared(),
        .clock = &SystemClock::shared(),
        .temporaryDirectory = folder / "tmp",
        .desktopDirectory = folder / "Desktop",
    };

    // Only the temporary directory is made in advance; the desktop one is left for the analysis to
    // create.
    Analysis() { std::filesystem::create_directories(environment.temporaryDirectory); }

    bool temporaryFolderIsEmpty() const { return std::filesystem::is_empty(environment.temporaryDirectory); }
};

// Reads in binary so that line ends arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The label that leads most windows of a report.
std::string mostLeading(const std::string& report)
{
    // Windows won by each label. A line with an en dash is taken as a window's time line, except
    // the "Analyzed range" header, and the first word of the next non-empty line is the leading
    // label.
    std::map<std::string, int> leads;
    std::istringstream in(report);
    bool first = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\u2013") != std::string::npos && line.rfind("Analyzed", 0) != 0) {
            first = true;
            continue;
        }
        if (first && !line.empty()) {
            ++leads[line.substr(0, line.find(' '))];
            first = false;
        }
    }
    std::string best;
    for (const auto& [label, count] : leads) {
        // A strict comparison over a sorted map gives ties to the alphabetically first label. By
        // the time leads[best] is read, best is already a key, so the lookup adds nothing during
        // the loop.
        if (best.empty() || count > leads[best])
            best = label;
    }
    return best;
}

TEST(SpeechAnalysisOnEngine, EachAudioTrackIsAnalysedOnItsOwn)
{
    Analysis analysis;
    const auto clip = analysis.folder / "Talk.mkv";
    ASSERT_TRUE(test::makeSpeechClip(analysis.folder.path(), clip));
    // Track 1 is the spoken passage and track 2 the 440 Hz tone, so a mixed or wrong track would
    // show up as the wrong leading label.
    for (const auto& [track, leader] : { std::pair { 1, "speech" }, std::pair { 2, "tone" } }) {
        const auto report = Experiment::perform(analysis.environment, clip, track, 9.5);
        const std::string text = contents(report);
        EXPECT_NE(text.find("Audio track: " + std::to_string(track) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Analyzed range: 00:00:00.000\u201300:00:09.500\n"), std::string::npos) << text;
        EXPECT_EQ(mostLeading(text), leader) << text;
        EXPECT_EQ(report.parent_path(), analysis.environment.desktopDirectory / "Sound Analysis Experiments");
        EXPECT_TRUE(analysis.temporaryFolderIsEmpty());
    }
}

TEST(SpeechAnalysisOnEngine, FailuresLeaveNoTemporaryFile)
{
    Analysis analysis;
    const auto clip = analysis.folder / "Talk.mkv";
    const auto broken = analysis.folder / "Broken.m4a";
    ASSERT_TRUE(test::makeSpeechClip(analysis.folder.path(), clip));
    ASSERT_TRUE(test::makeUndecodableClip(broken));
    // A file where the report folder would go.
    std::filesystem::create_directories(analysis.environment.desktopDirectory);
    // This blocks just the report, at the last stage. The first two cases still end with decoder
    // errors, so the folder is not reached before the audio has been extracted.
    std::ofstream(analysis.environment.desktopDirectory / "Sound Analysis Experiments") << "in the way";

    const struct {
        std::filesystem::path media;
        std::int64_t track;
        std::string description;
    } cases[] = {
        { broken, 1, "" }, // the engine's own text, whatever it is
        { clip, 9, "no audio or video data played" },
        { clip, 1, "The folder “Sound Analysis Experiments” could not be created (Not a directory)." },
    };
    for (const auto& c : cases) {
        try {
            Experiment::perform(analysis.environment, c.media, c.track, 9.5);
            ADD_FAILURE() << c.media << " " << c.track << " was analysed";
        } catch (const ExperimentError& error) {
            // An empty description checks only the kind of error, since the wording for damaged
            // audio is left to the engine.
            if (c.description.empty())
                EXPECT_EQ(error.kind, ExperimentError::Kind::mpv) << error.description();
            else
                EXPECT_EQ(error.description(), c.description);
        }
        // Checked after every case, so the file from an earlier failure cannot hide behind a later
        // one.
        EXPECT_TRUE(analysis.temporaryFolderIsEmpty()) << c.media << " " << c.track;
    }
}

} // namespace
} // namespace orvan
