#pragma once

#include "SoundAnalysis/SpeechAnalysisCoordinating.hpp"
#include "SoundAnalysis/SpeechAnalysisExperiment.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orvan {

class PlayerWindowController;

// What the coordinator does outside the main thread's state: runs an
// analysis, reveals a report, shows a failure.
struct SpeechAnalysisServices {
    using Completion = std::function<void(SpeechAnalysisExperiment::Outcome)>;
    std::function<void(const std::filesystem::path& mediaURL, std::int64_t audioTrackID, double mediaDuration,
        Completion completion)>
        start;
    std::function<void(const std::filesystem::path& report)> reveal;
    // The alert over the window, or on its own without one.
    std::function<void(QWidget* window, const std::string& message, const std::string& informativeText)> alert;

    // An experiment of its own per analysis, the desktop's file manager and
    // a warning message box.
    static SpeechAnalysisServices system();
};

// Starts one analysis at a time and presents its outcome.
class SpeechAnalysisCoordinator final : public SpeechAnalysisCoordinating {
public:
    static constexpr const char* failureMessage = "Audio could not be analyzed.";

    explicit SpeechAnalysisCoordinator(SpeechAnalysisServices services);
    static std::unique_ptr<SpeechAnalysisCoordinating> make(PlayerWindowController& player);

    bool isAnalyzing() const override { return isAnalyzing_; }
    void analyze(PlaybackControlling& playback, QWidget* window) override;

private:
    void finish(SpeechAnalysisExperiment::Outcome outcome, QWidget* window);

    SpeechAnalysisServices services_;
    bool isAnalyzing_ = false;
    // The outcome of an analysis that outlives the coordinator is dropped.
    std::shared_ptr<SpeechAnalysisCoordinator*> self_ = std::make_shared<SpeechAnalysisCoordinator*>(this);
};

} // namespace orvan
