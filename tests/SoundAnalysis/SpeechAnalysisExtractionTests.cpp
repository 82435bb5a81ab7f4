/*
 * Runs the audio extraction against a fake engine whose events and results are set beforehand.
 * Each test prepares the engine and, where needed, the WAV file, then calls extractAudio, which
 * returns on success and throws ExperimentError on failure. The checks look at that outcome, at
 * the options and load command the engine received, and at whether its handle was destroyed.
 */
#include "SoundAnalysis/SpeechAnalysisExperiment.hpp"

#include "FakeMPVClientAPI.hpp"
#include "ManualClock.hpp"
#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using Experiment = SpeechAnalysisExperiment;
using test::FakeMPVClientAPI;

// A clock that moves a little on every reading, as the real one does
// between slices of the wait.
class CreepingClock final : public Clock {
public:
    // Each reading adds 0.1 s, so a time limit measured on this clock runs out through the
    // readings alone, with no real waiting.
    double now() const override { return now_ += 0.1; }

private:
    // Mutable because now() is const but has to advance it.
    mutable double now_ = 50;
};

// One extraction with its own engine, clock and folder. Events, failures and the WAV must be set
// up before run(), which does not return until the extraction is over.
struct Extraction {
    FakeMPVClientAPI engine;
    CreepingClock clock;
    test::TemporaryFolder folder;
    std::filesystem::path wav = folder / "out.wav";

    // Turns the thrown error into a value that can be compared; nullopt means success. Exceptions
    // of other types pass through and fail the test.
    std::optional<ExperimentError> run(std::int64_t track = 2)
    {
        try {
            Experiment::extractAudio(engine, clock, "/media/clip.mkv", track, wav);
            return std::nullopt;
        } catch (const ExperimentError& error) {
            return error;
        }
    }

    // Searches the engine's call log, so it is meaningful only after run().
    bool handleWasDestroyed()
    {
        for (const auto& call : engine.calls()) {
            if (call.function == "terminateDestroy")
                return true;
        }
        return false;
    }
};

TEST(SpeechAnalysisExtraction, TheEnginesEndDecidesTheOutcome)
{
    using Kind = ExperimentError::Kind;
    const struct {
        const char* name;
        std::vector<FakeMPVClientAPI::Event> events;
        // The test puts the file there itself before the run. It is also present in the failing
        // cases, which shows that an existing WAV does not turn an engine error, a shutdown or a
        // timeout into success.
        bool wavWritten;
        std::optional<ExperimentError> expected;
    } cases[] = {
        { "end with a WAV", { { .id = MPV_EVENT_END_FILE } }, true, std::nullopt },
        { "end without a WAV", { { .id = MPV_EVENT_END_FILE } }, false, ExperimentError { Kind::noAudioWasExtracted, {} } },
        { "end on an error",
            { { .id = MPV_EVENT_START_FILE },
                { .id = MPV_EVENT_END_FILE,
                    .error = MPV_ERROR_NOTHING_TO_PLAY,
                    .endFileReason = MPV_END_FILE_REASON_ERROR } },
            true, ExperimentError::mpv(mpv_error_string(MPV_ERROR_NOTHING_TO_PLAY)) },
        { "shut down", { { .id = MPV_EVENT_SHUTDOWN } }, true,
            ExperimentError::mpv("The temporary audio decoder shut down unexpectedly.") },
        { "never ends", {}, true, ExperimentError { Kind::extractionTimedOut, {} } },
    };
    // A new Extraction for each case keeps queued events and logged calls from carrying over.
    for (const auto& c : cases) {
        Extraction extraction;
        for (const auto& event : c.events)
            extraction.engine.queueEvent(extraction.engine.core(), event);
        if (c.wavWritten)
            extraction.folder.file("out.wav", "RIFF");
        EXPECT_EQ(extraction.run(), c.expected) << c.name;
        EXPECT_TRUE(extraction.handleWasDestroyed()) << c.name;
    }
}

TEST(SpeechAnalysisExtraction, DecodesTheTrackAlone)
{
    Extraction extraction;
    extraction.engine.queueEvent(extraction.engine.core(), { .id = MPV_EVENT_END_FILE });
    extraction.folder.file("out.wav", "RIFF");
    ASSERT_EQ(extraction.run(7), std::nullopt);
    // A later setting of the same option replaces the earlier one, and load likewise keeps the
    // last command sent.
    std::map<std::string, std::string> options;
    std::vector<std::string> load;
    for (const auto& call : extraction.engine.calls()) {
        if (call.function == "setOptionString")
            options[call.arguments.at(0)] = call.arguments.at(1);
        if (call.function == "command")
            load = call.arguments;
    }
    EXPECT_EQ(options["vid"], "no");
    EXPECT_EQ(options["ao"], "pcm");
    EXPECT_EQ(options["ao-pcm-file"], extraction.wav.string());
    EXPECT_EQ(options["audio-channels"], "mono");
    EXPECT_EQ(options["audio-samplerate"], "16000");
    EXPECT_EQ(options["audio-format"], "s16");
    // Ten minutes in seconds, the same limit at which the report's analyzed range stops.
    EXPECT_EQ(options["end"], "600.0");
    EXPECT_EQ(options["untimed"], "yes");
    // The fake lists no commands, so it reads as the engine without the index.
    EXPECT_EQ(load, (std::vector<std::string> { "loadfile", "/media/clip.mkv", "replace", "aid=7" }));
}

TEST(SpeechAnalysisExtraction, AnEngineThatCannotStartFailsAtOnce)
{
    {
        Extraction extraction;
        extraction.engine.setCreationFails(true);
        // Creation yields no handle, so this block does not look for a destroy call, unlike the
        // two below.
        EXPECT_EQ(extraction.run(), (ExperimentError { ExperimentError::Kind::couldNotCreateMPV, {} }));
        EXPECT_EQ(extraction.run()->description(), "A temporary audio decoder could not be created.");
    }
    {
        Extraction extraction;
        extraction.engine.setInitializeResult(MPV_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(extraction.run()->description(), "A temporary audio decoder could not be initialized.");
        // The handle exists by the time initialization fails, so it still has to be destroyed.
        EXPECT_TRUE(extraction.handleWasDestroyed());
    }
    {
        Extraction extraction;
        // No event is queued, so the error has to come from the refused command itself; waiting
        // for the end would give extractionTimedOut instead.
        extraction.engine.setCommandResult("loadfile", MPV_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(extraction.run(), ExperimentError::mpv(mpv_error_string(MPV_ERROR_INVALID_PARAMETER)));
        EXPECT_TRUE(extraction.handleWasDestroyed());
    }
}

} // namespace
} // namespace orvan
