/*
 * Drives the coordinator with scripted services in place of a real analysis, so a test decides
 * when and how each one ends. A call to analyze reaches the start service, which stores the
 * completion; calling that later sends the outcome back through the coordinator to reveal or
 * alert. The tests cover one run at a time, the input a run needs, and an outcome that arrives too
 * late.
 */
#include "SoundAnalysis/SpeechAnalysisCoordinator.hpp"

#include "FakePlaybackControlling.hpp"

#include <gtest/gtest.h>

namespace orvan {
namespace {

// Analyses that end only when the test ends them.
struct Scripted {
    struct Start {
        std::filesystem::path mediaURL;
        std::int64_t track = 0;
        double duration = 0;
        // Takes either the path of the finished report or an ExperimentError. Until a test calls
        // it, the analysis counts as running.
        SpeechAnalysisServices::Completion completion;
    };
    std::vector<Start> starts;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> alerts;
    // What isAnalyzing() said during each alert, in step with alerts. It shows whether the running
    // state was cleared before the message went out.
    std::vector<bool> analyzingDuringAlert;
    // Set after construction, since the coordinator needs the services first. The alert service
    // dereferences it, so it must be set before a test completes an analysis with an error.
    SpeechAnalysisCoordinator* coordinator = nullptr;

    // The services capture this object by address, so it must stay in place and outlive every call
    // made through them. The tests declare it before the coordinator for that reason.
    SpeechAnalysisServices services()
    {
        return {
            .start =
                [this](const std::filesystem::path& url, std::int64_t track, double duration,
                    SpeechAnalysisServices::Completion completion) {
                    starts.push_back({ url, track, duration, std::move(completion) });
                },
            .reveal = [this](const std::filesystem::path& report) { revealed.push_back(report); },
            .alert =
                [this](QWidget*, const std::string& message, const std::string& informative) {
                    alerts.push_back(message + " / " + informative);
                    analyzingDuringAlert.push_back(coordinator->isAnalyzing());
                },
        };
    }
};

test::FakePlaybackControlling playbackOf(PlaybackState state)
{
    test::FakePlaybackControlling playback;
    playback.values.state = std::move(state);
    return playback;
}

TEST(SpeechAnalysisCoordinator, RunsOneAnalysisAtATime)
{
    Scripted scripted;
    SpeechAnalysisCoordinator coordinator(scripted.services());
    scripted.coordinator = &coordinator;
    auto playback = playbackOf({ .url = "/m/talk.mkv", .duration = 700, .selectedAudioTrackID = 2 });

    coordinator.analyze(playback, nullptr);
    // The first analysis is still open, so this call must start nothing and leave a single entry
    // in starts.
    coordinator.analyze(playback, nullptr);
    ASSERT_EQ(scripted.starts.size(), 1u);
    EXPECT_EQ(scripted.starts[0].mediaURL, "/m/talk.mkv");
    EXPECT_EQ(scripted.starts[0].track, 2);
    EXPECT_EQ(scripted.starts[0].duration, 700);
    EXPECT_TRUE(coordinator.isAnalyzing());

    scripted.starts[0].completion(std::filesystem::path("/d/report.txt"));
    EXPECT_FALSE(coordinator.isAnalyzing());
    EXPECT_EQ(scripted.revealed, std::vector<std::filesystem::path> { "/d/report.txt" });

    // Free again: a failure is shown once, after the analysis has ended.
    coordinator.analyze(playback, nullptr);
    ASSERT_EQ(scripted.starts.size(), 2u);
    scripted.starts[1].completion(ExperimentError { ExperimentError::Kind::noAudioWasExtracted, {} });
    EXPECT_EQ(scripted.alerts,
        std::vector<std::string> { "Audio could not be analyzed. / The temporary decoder did not produce a WAV file." });
    EXPECT_EQ(scripted.analyzingDuringAlert, std::vector<bool> { false });
    EXPECT_EQ(scripted.revealed.size(), 1u);
}

TEST(SpeechAnalysisCoordinator, NeedsAFileAndAnAudioTrack)
{
    Scripted scripted;
    SpeechAnalysisCoordinator coordinator(scripted.services());
    // Each playback lacks just one of the two needs: this one has a track but no URL, the next a
    // URL but no selected track. Both are passed over without an alert.
    auto noFile = playbackOf({ .selectedAudioTrackID = 1 });
    auto noTrack = playbackOf({ .url = "/m/silent.mkv" });
    coordinator.analyze(noFile, nullptr);
    coordinator.analyze(noTrack, nullptr);
    EXPECT_TRUE(scripted.starts.empty());
    EXPECT_FALSE(coordinator.isAnalyzing());
    EXPECT_TRUE(scripted.alerts.empty());
}

TEST(SpeechAnalysisCoordinator, AnOutcomeAfterTheCoordinatorIsGoneIsDropped)
{
    Scripted scripted;
    auto coordinator = std::make_unique<SpeechAnalysisCoordinator>(scripted.services());
    auto playback = playbackOf({ .url = "/m/talk.mkv", .selectedAudioTrackID = 1 });
    coordinator->analyze(playback, nullptr);
    // The stored completion outlives the coordinator here, so calling it must neither touch the
    // destroyed object nor reveal the report.
    coordinator.reset();
    scripted.starts.at(0).completion(std::filesystem::path("/d/report.txt"));
    EXPECT_TRUE(scripted.revealed.empty());
}

} // namespace
} // namespace orvan
