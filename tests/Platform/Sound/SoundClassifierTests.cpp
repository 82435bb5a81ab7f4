/*
 * Generates short WAV files with command-line tools, runs SoundClassifier::analyze on them and
 * checks the labels reported for each window. The suite makes its files once, in a folder its
 * tests share; classify analyses one of them and returns the Collected observer that received the
 * results. Tests then ask that observer by window index, and print all its windows when an
 * expectation fails. The unreadable-file test stands apart from the fixture, with its own folder
 * and observers.
 */
#include "Platform/Sound/SoundClassifier.hpp"

#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace orvan {
namespace {

struct Collected final : SoundClassificationObserving {
    std::vector<SoundClassificationResult> results;
    std::vector<std::string> failures;

    void didProduce(const SoundClassificationResult& result) override { results.push_back(result); }
    void didFail(const std::string& description) override { failures.push_back(description); }

    // A label missing from the window counts as 0, so callers need not check for it. A window past
    // the results throws from at.
    double share(std::size_t window, const std::string& label) const
    {
        for (const auto& classification : results.at(window).classifications) {
            if (classification.identifier == label)
                return classification.confidence;
        }
        return 0;
    }

    // The window must hold at least one classification, since the iterator is dereferenced
    // unchecked. On a tie max_element keeps the first, so the label listed earlier leads.
    std::string leader(std::size_t window) const
    {
        const auto& labels = results.at(window).classifications;
        return std::max_element(labels.begin(), labels.end(), [](const auto& a, const auto& b) {
            return a.confidence < b.confidence;
        })->identifier;
    }

    // Allows a thousandth of a second for rounding in the duration.
    bool isFull(std::size_t window) const { return results.at(window).duration > 0.999; }

    std::string describe() const
    {
        std::ostringstream text;
        for (std::size_t window = 0; window < results.size(); ++window) {
            // Gives one line for each window, such as "3: speech=0.9 noise=0.1".
            text << results[window].start << ":";
            for (const auto& classification : results[window].classifications)
                text << " " << classification.identifier << "=" << classification.confidence;
            text << "\n";
        }
        return text.str();
    }
};

// Fixtures are made here, with the speech synthesiser and sox.
class SoundClassifierFixtures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new test::TemporaryFolder();
        const std::string dir = folder_->path().string();
        // One channel of 16 bits at 16 kHz, the format the classifier's own failure text asks for.
        const std::string format = " -r 16000 -c 1 -b 16 ";
        // The order matters: speech.wav is converted from voice.wav, and the last command mixes
        // speech.wav with pink.wav. A mix lasts as long as its longest input, here the 10 s of
        // noise, and is then trimmed to 9.5 s.
        const std::string commands[] = {
            "espeak-ng -w '" + dir + "/voice.wav' 'The quick brown fox jumps over the lazy dog. She sells sea "
                                     "shells by the sea shore, and the shells she sells are surely sea shells. Peter Piper picked a "
                                     "peck of pickled peppers.'",
            "sox '" + dir + "/voice.wav'" + format + "'" + dir + "/speech.wav'",
            "sox -n" + format + "'" + dir + "/tone.wav' synth 5 sine 440 vol 0.5",
            "sox -n" + format + "'" + dir + "/white.wav' synth 5 whitenoise norm -12",
            "sox -n" + format + "'" + dir + "/loudPink.wav' synth 5 pinknoise norm -12",
            "sox -n" + format + "'" + dir + "/silence.wav' trim 0 5",
            "sox -n" + format + "'" + dir + "/pink.wav' synth 10 pinknoise norm -26",
            "sox -m '" + dir + "/speech.wav' '" + dir + "/pink.wav'" + format + "'" + dir + "/noisySpeech.wav' trim 0 "
                                                                                            "9.5",
        };
        // After the first failure made_ stays false and no further command runs. The tools' error
        // output is discarded, so SetUp is where a missing tool is reported.
        for (const std::string& command : commands)
            made_ = made_ && std::system((command + " 2>/dev/null").c_str()) == 0;
    }

    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    static Collected classify(const std::string& name)
    {
        Collected collected;
        // The observer is a local passed by reference, so this relies on every callback having
        // come by the time analyze returns.
        SoundClassifier::analyze(folder_->path() / name, collected);
        return collected;
    }

    // A fatal failure here keeps the test body from running, so no test reads a file that was not
    // made.
    void SetUp() override { ASSERT_TRUE(made_) << "espeak-ng and sox make the fixtures"; }

    static inline test::TemporaryFolder* folder_ = nullptr;
    static inline bool made_ = true;
};

// The windows in which the speech sounds, by its own level: those with a
// second's worth of frames between its first and last voiced frame.
TEST_F(SoundClassifierFixtures, SpeechLeadsInsideTheSpokenSpan)
{
    const Collected speech = classify("speech.wav");
    ASSERT_GE(speech.results.size(), 5u) << speech.describe();
    // Starting values that form an empty range: if no window has sound, the second loop never
    // runs, inside stays 0 and the check for five windows fails.
    std::size_t first = speech.results.size(), last = 0;
    for (std::size_t window = 0; window < speech.results.size(); ++window) {
        if (speech.share(window, "silence") < 0.5) {
            first = std::min(first, window);
            last = window;
        }
    }
    int inside = 0, leading = 0;
    // Pauses between the first and last sounding windows count as inside too, which is why not
    // every window has to lead: of ten, eight are enough.
    for (std::size_t window = first; window <= last; ++window) {
        ++inside;
        leading += speech.leader(window) == "speech" ? 1 : 0;
    }
    EXPECT_GE(inside, 5) << speech.describe();
    EXPECT_GE(leading, 0.8 * inside) << speech.describe();
}

TEST_F(SoundClassifierFixtures, SteadySoundIsNotSpeech)
{
    const struct {
        const char* file;
        const char* label;
    } cases[] = { { "tone.wav", "tone" }, { "white.wav", "noise" }, { "loudPink.wav", "noise" } };
    for (const auto& c : cases) {
        const Collected collected = classify(c.file);
        ASSERT_EQ(collected.results.size(), 5u) << c.file;
        for (std::size_t window = 0; window < collected.results.size(); ++window) {
            // A shorter window is excused from the label checks, though it still counts among the
            // five.
            if (!collected.isFull(window))
                continue;
            EXPECT_EQ(collected.leader(window), c.label) << c.file << "\n"
                                                         << collected.describe();
            EXPECT_LE(collected.share(window, "speech"), 0.05) << c.file << "\n"
                                                               << collected.describe();
        }
    }
}

TEST_F(SoundClassifierFixtures, DigitalSilenceIsAllSilence)
{
    const Collected silence = classify("silence.wav");
    ASSERT_EQ(silence.results.size(), 5u);
    for (std::size_t window = 0; window < silence.results.size(); ++window)
        EXPECT_EQ(silence.share(window, "silence"), 1.0) << silence.describe();
}

TEST_F(SoundClassifierFixtures, SpeechOverQuietNoiseStillLeads)
{
    const Collected noisy = classify("noisySpeech.wav");
    ASSERT_GE(noisy.results.size(), 9u);
    int leading = 0;
    for (std::size_t window = 0; window < noisy.results.size(); ++window)
        leading += noisy.leader(window) == "speech" ? 1 : 0;
    // The halving is in integers: of 9 windows 5 must lead, of 10 windows 6.
    EXPECT_GT(leading, int(noisy.results.size()) / 2) << noisy.describe();
}

TEST_F(SoundClassifierFixtures, WindowsCoverTheFileInOrder)
{
    const Collected tone = classify("tone.wav");
    ASSERT_EQ(tone.results.size(), 5u);
    for (std::size_t window = 0; window < tone.results.size(); ++window) {
        // Windows neither overlap nor leave gaps: window 3 starts at 3 s and lasts 1 s.
        EXPECT_DOUBLE_EQ(tone.results[window].start, double(window));
        EXPECT_DOUBLE_EQ(tone.results[window].duration, 1.0);
        double sum = 0;
        for (const auto& classification : tone.results[window].classifications)
            sum += classification.confidence;
        // The confidences are shares of one whole, so they add up to 1 but for rounding.
        EXPECT_NEAR(sum, 1.0, 1e-9);
    }
}

TEST(SoundClassifier, FilesItCannotReadFailWithAReason)
{
    test::TemporaryFolder folder;
    const std::string stereo48k = (folder / "48k.wav").string();
    // Mono and 16-bit like the fixtures, so the sample rate alone has to cause the refusal.
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 '" + stereo48k + "' synth 1 sine 440").c_str()), 0);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        { folder / "absent.wav", "The audio file “absent.wav” could not be opened." },
        { folder.file("text.wav", "not a sound"), "The audio file is not 16-bit PCM WAV audio at 16 kHz." },
        { stereo48k, "The audio file is not 16-bit PCM WAV audio at 16 kHz." },
    };
    for (const auto& [file, reason] : cases) {
        Collected collected;
        SoundClassifier::analyze(file, collected);
        EXPECT_TRUE(collected.results.empty()) << file;
        // Exactly one failure is expected, so a reason reported twice would fail as well.
        EXPECT_EQ(collected.failures, std::vector<std::string> { reason }) << file;
    }
}

} // namespace
} // namespace orvan
