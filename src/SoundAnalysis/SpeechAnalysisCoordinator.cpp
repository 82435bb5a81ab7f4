/*
 * Guards a single running analysis and turns its outcome into a revealed report or an alert.
 * analyze takes the file, track and duration from the playback state and passes them to the start
 * service, whose completion leads to finish. The services are plain functions, and an empty one is
 * skipped.
 */
#include "SoundAnalysis/SpeechAnalysisCoordinator.hpp"

#include "Platform/Desktop/FileReveal.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Window/Views/WarningAlert.hpp"

#include <QPointer>
#include <QWidget>

namespace orvan {

SpeechAnalysisServices SpeechAnalysisServices::system()
{
    return {
        .start =
            [](const std::filesystem::path& mediaURL, std::int64_t audioTrackID, double mediaDuration,
                Completion completion) {
                // The temporary pointer may go at once, since start makes the experiment hold
                // itself.
                SpeechAnalysisExperiment::make(SpeechAnalysisEnvironment::system())
                    ->start(mediaURL, audioTrackID, mediaDuration, std::move(completion));
            },
        .reveal = [](const std::filesystem::path& report) { DesktopFileReveal().reveal(report); },
        .alert = showWarningAlert,
    };
}

SpeechAnalysisCoordinator::SpeechAnalysisCoordinator(SpeechAnalysisServices services)
    : services_(std::move(services))
{
}

std::unique_ptr<SpeechAnalysisCoordinating> SpeechAnalysisCoordinator::make(PlayerWindowController&)
{
    return std::make_unique<SpeechAnalysisCoordinator>(SpeechAnalysisServices::system());
}

void SpeechAnalysisCoordinator::analyze(PlaybackControlling& playback, QWidget* window)
{
    if (isAnalyzing_)
        return;
    const PlaybackState state = playback.state();
    if (!state.url || !state.selectedAudioTrackID || !services_.start)
        return;
    // Set before the start, so a completion that came at once would not have its reset
    // overwritten.
    isAnalyzing_ = true;
    // The weak pointer expires with the coordinator, and the QPointer becomes null when the window
    // is destroyed first.
    services_.start(*state.url, *state.selectedAudioTrackID, state.duration,
        [weak = std::weak_ptr<SpeechAnalysisCoordinator*>(self_), window = QPointer<QWidget>(window)](
            SpeechAnalysisExperiment::Outcome outcome) {
            if (const auto self = weak.lock())
                (*self)->finish(std::move(outcome), window.data());
        });
}

void SpeechAnalysisCoordinator::finish(SpeechAnalysisExperiment::Outcome outcome, QWidget* window)
{
    // Cleared before anything is presented, so a new analysis can start while the alert is up.
    isAnalyzing_ = false;
    if (const auto* report = std::get_if<std::filesystem::path>(&outcome)) {
        if (services_.reveal)
            services_.reveal(*report);
        return;
    }
    if (services_.alert)
        services_.alert(window, failureMessage, std::get<ExperimentError>(outcome).description());
}

} // namespace orvan
