#pragma once

#include "SoundAnalysis/SpeechAnalysisObserver.hpp"

#include <QDateTime>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct mpv_handle;

namespace orvan {

class Clock;
class MPVClientAPI;
class SerialQueue;

// Why an analysis ended without a report. The engine's own failures carry
// its text; `system` carries the text of a classifier or file failure.
struct ExperimentError {
    enum class Kind { mpv,
        couldNotCreateMPV,
        couldNotInitializeMPV,
        noAudioWasExtracted,
        extractionTimedOut,
        system };
    Kind kind = Kind::system;
    std::string message; // for mpv and system

    static ExperimentError mpv(std::string message) { return { Kind::mpv, std::move(message) }; }
    static ExperimentError system(std::string message) { return { Kind::system, std::move(message) }; }
    std::string description() const;

    bool operator==(const ExperimentError&) const = default;
};

// What an analysis reaches outside itself; the program's own by default.
struct SpeechAnalysisEnvironment {
    MPVClientAPI* engine = nullptr;
    const orvan::Clock* clock = nullptr;
    std::filesystem::path temporaryDirectory;
    std::filesystem::path desktopDirectory;

    static SpeechAnalysisEnvironment system();
};

// One analysis: the first ten minutes of an audio track decoded to a
// temporary WAV file by an engine of its own, classified, and written up as
// a report on the desktop. It runs on a queue of its own.
class SpeechAnalysisExperiment final : public std::enable_shared_from_this<SpeechAnalysisExperiment> {
public:
    using Outcome = std::variant<std::filesystem::path, ExperimentError>;

    static constexpr const char* queueLabel = "net.vantrelske.Orvan.sound-analysis";
    static constexpr double analyzedLimit = 600; // seconds of media
    static constexpr double extractionTimeLimit = 1200; // seconds of waiting
    static constexpr const char* reportFolderName = "Sound Analysis Experiments";

    static std::shared_ptr<SpeechAnalysisExperiment> make(SpeechAnalysisEnvironment environment);
    ~SpeechAnalysisExperiment();
    SpeechAnalysisExperiment(const SpeechAnalysisExperiment&) = delete;
    SpeechAnalysisExperiment& operator=(const SpeechAnalysisExperiment&) = delete;

    // Runs the analysis on the queue and hands its outcome to the completion
    // on the main thread. The experiment keeps itself alive until then.
    void start(const std::filesystem::path& mediaURL, std::int64_t audioTrackID, double mediaDuration,
        std::function<void(Outcome)> completion);

    // On the experiment's queue. Each throws an ExperimentError.
    static std::filesystem::path perform(const SpeechAnalysisEnvironment& environment,
        const std::filesystem::path& mediaURL, std::int64_t audioTrackID, double mediaDuration);
    static void extractAudio(MPVClientAPI& engine, const orvan::Clock& clock, const std::filesystem::path& mediaURL,
        std::int64_t audioTrackID, const std::filesystem::path& wavFile);
    static void command(MPVClientAPI& engine, const std::string& name, const std::vector<std::string>& arguments,
        mpv_handle* handle);

    static std::string makeReport(const std::filesystem::path& mediaURL, std::int64_t audioTrackID,
        double mediaDuration, double analyzedDuration, const std::vector<std::string>& knownClassifications,
        const std::vector<SpeechAnalysisResult>& results, double extractionDuration, double analysisDuration);
    // Writes into the report folder of the desktop folder; a report of the
    // same name already there is kept, and this one gets a number.
    static std::filesystem::path writeReport(const std::string& report, const std::filesystem::path& mediaURL,
        const std::filesystem::path& desktopDirectory, const QDateTime& at);
    static std::string formatTime(double seconds);
    // The media duration within 0 to the limit; not a number gives 0.
    static double analyzedDuration(double mediaDuration);

private:
    explicit SpeechAnalysisExperiment(SpeechAnalysisEnvironment environment);

    SpeechAnalysisEnvironment environment_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace orvan
