/*
 * Decodes one audio track to a temporary WAV file, classifies it and writes a text report. start
 * puts perform on the experiment's serial queue, and perform calls extraction, classification,
 * makeReport and writeReport in that order, each needing what the one before produced. Failures
 * travel as thrown ExperimentError values until start catches them and posts the outcome to the
 * main thread. The steps are static and get what they need as arguments, so they share no state
 * with the experiment object.
 */
#include "SoundAnalysis/SpeechAnalysisExperiment.hpp"

#include "Platform/Files/Locations.hpp"
#include "Platform/Threads/Clock.hpp"
#include "Platform/Threads/Queues/MainThread.hpp"
#include "Platform/Threads/Queues/SerialQueue.hpp"
#include "Platform/Uuid.hpp"
#include "Playback/Engine/Client/MPVClientAPI.hpp"
#include "Playback/Engine/Client/MPVEngineDialect.hpp"

#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

namespace orvan {

namespace {

// Leaves the temporary WAV file behind in no case.
struct TemporaryFile {
    std::filesystem::path path;
    ~TemporaryFile()
    {
        // The error_code overload keeps the destructor from throwing while another error unwinds.
        // A file that was never created is no error here.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

// Counts the bytes that are not UTF-8 continuation bytes, which gives code points: "é" is two
// bytes but counts as 1.
std::size_t characterCount(const std::string& text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The format must take exactly one double. Text beyond 63 characters is cut off.
std::string fixed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string folderFailure(const std::filesystem::path& folder, const std::error_code& error)
{
    return "The folder “" + folder.filename().string() + "” could not be created (" + error.message() + ").";
}

} // namespace

std::string ExperimentError::description() const
{
    // Only mpv and system use the message; the other kinds have fixed texts. The return after the
    // switch serves a value outside the enum.
    switch (kind) {
    case Kind::mpv:
    case Kind::system:
        return message;
    case Kind::couldNotCreateMPV:
        return "A temporary audio decoder could not be created.";
    case Kind::couldNotInitializeMPV:
        return "A temporary audio decoder could not be initialized.";
    case Kind::noAudioWasExtracted:
        return "The temporary decoder did not produce a WAV file.";
    case Kind::extractionTimedOut:
        return "Audio extraction did not finish in time.";
    }
    return message;
}

SpeechAnalysisEnvironment SpeechAnalysisEnvironment::system()
{
    // The engine and the clock are held as plain pointers without ownership, so both must outlive
    // any analysis that uses them.
    return {
        .engine = &LibMPVClientAPI::shared(),
        .clock = &SystemClock::shared(),
        .temporaryDirectory = QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString(),
        .desktopDirectory = Locations::desktopDirectory(),
    };
}

std::shared_ptr<SpeechAnalysisExperiment> SpeechAnalysisExperiment::make(SpeechAnalysisEnvironment environment)
{
    // The constructor is private, which std::make_shared could not reach. A shared owner has to
    // exist before start calls shared_from_this.
    return std::shared_ptr<SpeechAnalysisExperiment>(new SpeechAnalysisExperiment(std::move(environment)));
}

SpeechAnalysisExperiment::SpeechAnalysisExperiment(SpeechAnalysisEnvironment environment)
    : environment_(std::move(environment))
    , queue_(std::make_unique<SerialQueue>(queueLabel))
{
}

SpeechAnalysisExperiment::~SpeechAnalysisExperiment()
{
    // Only when the main thread refused the outcome (the application is
    // gone) does the experiment end on its own queue, which cannot wait for
    // itself; its thread is left to the end of the process.
    if (queue_ && queue_->isCurrent())
        (void)queue_.release();
}

void SpeechAnalysisExperiment::start(const std::filesystem::path& mediaURL, std::int64_t audioTrackID,
    double mediaDuration, std::function<void(Outcome)> completion)
{
    queue_->async([self = shared_from_this(), mediaURL, audioTrackID, mediaDuration,
                      completion = std::move(completion)]() mutable {
        // A placeholder that either the report's path or the caught error replaces.
        Outcome outcome = ExperimentError {};
        try {
            outcome = perform(self->environment_, mediaURL, audioTrackID, mediaDuration);
        } catch (const ExperimentError& error) {
            outcome = error;
        }
        // The experiment ends on the main thread, which waits for the queue.
        MainThread::post([self = std::move(self), completion = std::move(completion),
                             outcome = std::move(outcome)]() mutable {
            if (completion)
                completion(std::move(outcome));
            // Released after the completion, so the experiment is still there while it runs. When
            // this is the last reference, the queue is destroyed here, on the main thread.
            self.reset();
        });
    });
}

std::filesystem::path SpeechAnalysisExperiment::perform(const SpeechAnalysisEnvironment& environment,
    const std::filesystem::path& mediaURL, std::int64_t audioTrackID, double mediaDuration)
{
    // Declared first, so the file is removed on every way out, after the classifier has read it or
    // when a step throws. The random name keeps analyses that overlap from sharing a file.
    const TemporaryFile wav { environment.temporaryDirectory
        / ("Orvan Sound Analysis " + Uuid::random().toString() + ".wav") };
    const Clock& clock = *environment.clock;

    const double t0 = clock.now();
    // The engine handle is already destroyed when this returns, so the classifier does not read a
    // file the decoder still has in use.
    extractAudio(*environment.engine, clock, mediaURL, audioTrackID, wav.path);
    const double t1 = clock.now();

    // Starts before the known classifications are fetched, so that work counts as analysis time,
    // not extraction time.
    const double t2 = clock.now();
    std::vector<std::string> known = SoundClassifier::knownClassifications();
    std::sort(known.begin(), known.end());
    SpeechAnalysisObserver observer;
    // The observer is read right after this call, so the classifier has to deliver its results and
    // any failure before it returns.
    SoundClassifier::analyze(wav.path, observer);
    if (observer.failure)
        throw ExperimentError::system(*observer.failure);
    const double t3 = clock.now();

    const std::string report = makeReport(mediaURL, audioTrackID, mediaDuration, analyzedDuration(mediaDuration),
        known, observer.results, t1 - t0, t3 - t2);
    return writeReport(report, mediaURL, environment.desktopDirectory, QDateTime::currentDateTime());
}

void SpeechAnalysisExperiment::extractAudio(MPVClientAPI& engine, const Clock& clock,
    const std::filesystem::path& mediaURL, std::int64_t audioTrackID, const std::filesystem::path& wavFile)
{
    mpv_handle* handle = engine.create();
    if (!handle)
        throw ExperimentError { ExperimentError::Kind::couldNotCreateMPV, {} };
    // Destroys the handle on every return and throw below, a failed initialization included.
    struct Ending {
        MPVClientAPI& engine;
        mpv_handle* handle;
        ~Ending() { engine.terminateDestroy(handle); }
    } ending { engine, handle };

    // No video or subtitles are decoded, and the sound goes to a file instead of a device. The
    // "end" value has to agree with analyzedLimit, 600 seconds, because the report states its
    // range from that constant. "untimed" lets decoding run faster than playback.
    std::vector<std::pair<std::string, std::string>> options {
        { "vid", "no" },
        { "vo", "null" },
        { "sub", "no" },
        { "audio-display", "no" },
        { "input-default-bindings", "no" },
        { "audio-channels", "mono" },
        // The classifier takes 16-bit samples at 16 kHz.
        { "audio-samplerate", "16000" },
        { "audio-format", "s16" },
        { "ao", "pcm" },
        { "ao-pcm-file", wavFile.string() },
        { "ao-pcm-waveheader", "yes" },
        { "end", "600.0" },
        { "untimed", "yes" },
    };
    // Appended last, so an option that is also named above would be set a second time with the
    // dialect's value.
    for (auto& option : MPVEngineDialect::startupOptions())
        options.push_back(std::move(option));
    // Set before initialize, so that the engine already starts with the file output and without
    // video.
    for (const auto& [name, value] : options)
        engine.setOptionString(handle, name, value);
    if (engine.initialize(handle) < 0)
        throw ExperimentError { ExperimentError::Kind::couldNotInitializeMPV, {} };

    const MPVEngineDialect dialect = MPVEngineDialect::read(engine, handle);
    // The track is chosen as an option of this one load: track 2 gives "aid=2". The dialect has
    // the last word on the list that is sent.
    std::vector<std::string> load
        = dialect.command({ "loadfile", mediaURL.string(), "replace", "-1", "aid=" + std::to_string(audioTrackID) });
    // Splits off the name because command takes it apart from its arguments. The dialect's list
    // must not be empty, or front() would be undefined.
    const std::string name = load.front();
    load.erase(load.begin());
    command(engine, name, load, handle);

    const double started = clock.now();
    while (clock.now() - started < extractionTimeLimit) {
        // Waits at most a tenth of a second at a time, so the time limit is still checked when the
        // engine sends nothing.
        const mpv_event* event = engine.waitEvent(handle, 0.1);
        if (!event)
            continue;
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            throw ExperimentError::mpv("The temporary audio decoder shut down unexpectedly.");
        if (event->event_id != MPV_EVENT_END_FILE)
            continue;
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        // The engine's own reason is reported before the file is looked for, since a failed decode
        // may leave a partial WAV file behind.
        if (end && end->reason == MPV_END_FILE_REASON_ERROR)
            throw ExperimentError::mpv(mpv_error_string(end->error));
        std::error_code ignored;
        // An end without an error does not prove that sound was written. A failed lookup also
        // reads as false and ends as noAudioWasExtracted.
        if (std::filesystem::exists(wavFile, ignored))
            return;
        throw ExperimentError { ExperimentError::Kind::noAudioWasExtracted, {} };
    }
    throw ExperimentError { ExperimentError::Kind::extractionTimedOut, {} };
}

void SpeechAnalysisExperiment::command(
    MPVClientAPI& engine, const std::string& name, const std::vector<std::string>& arguments, mpv_handle* handle)
{
    std::vector<std::string> all { name };
    all.insert(all.end(), arguments.begin(), arguments.end());
    // libmpv reports failure as a negative code, which becomes the error's text.
    const int result = engine.command(handle, all);
    if (result < 0)
        throw ExperimentError::mpv(mpv_error_string(result));
}

std::string SpeechAnalysisExperiment::makeReport(const std::filesystem::path& mediaURL, std::int64_t audioTrackID,
    double mediaDuration, double analyzedDuration, const std::vector<std::string>& knownClassifications,
    const std::vector<SpeechAnalysisResult>& results, double extractionDuration, double analysisDuration)
{
    std::vector<std::string> lines {
        "Sound Analysis Experiment",
        "File: " + mediaURL.filename().string(),
        "Audio track: " + std::to_string(audioTrackID),
        "Media duration: " + formatTime(mediaDuration),
        "Analyzed range: " + formatTime(0) + "\u2013" + formatTime(analyzedDuration),
        std::string("Classifier: ") + SoundClassifier::name,
        "Known classifications:",
    };
    // Sorted here too, on a copy, so the report's order does not depend on the caller.
    std::vector<std::string> known = knownClassifications;
    std::sort(known.begin(), known.end());
    lines.insert(lines.end(), known.begin(), known.end());
    lines.push_back("");
    lines.push_back("RESULTS");
    for (const SpeechAnalysisResult& result : results) {
        // A result from 1.5 lasting 0.5 seconds is headed "00:00:01.500–00:00:02.000".
        lines.push_back(formatTime(result.start) + "\u2013" + formatTime(result.start + result.duration));
        for (const SpeechAnalysisClassification& classification : result.classifications) {
            std::string identifier = classification.identifier;
            // Pads to 24 characters so the confidences line up: "speech" gets 18 spaces. The
            // minimum keeps a longer identifier from wrapping the unsigned subtraction; it gets
            // none and is not cut.
            identifier.append(24 - std::min<std::size_t>(24, characterCount(identifier)), ' ');
            lines.push_back(identifier + " " + fixed("%.3f", classification.confidence));
        }
        lines.push_back("");
    }
    lines.push_back("Audio extraction: " + fixed("%.1f s", extractionDuration));
    lines.push_back("Sound analysis:    " + fixed("%.1f s", analysisDuration));
    lines.push_back("Total:             " + fixed("%.1f s", extractionDuration + analysisDuration));
    // Lines are joined with a newline between them, so this empty last one makes the text end in a
    // newline.
    lines.push_back("");
    std::string text;
    for (std::size_t line = 0; line < lines.size(); ++line)
        text += (line ? "\n" : "") + lines[line];
    return text;
}

std::filesystem::path SpeechAnalysisExperiment::writeReport(const std::string& report,
    const std::filesystem::path& mediaURL, const std::filesystem::path& desktopDirectory, const QDateTime& at)
{
    std::error_code error;
    // Checked first, because an empty path would put the report folder under the current
    // directory.
    if (desktopDirectory.empty())
        throw ExperimentError::system("The desktop folder could not be found.");
    std::filesystem::create_directories(desktopDirectory, error);
    if (error)
        throw ExperimentError::system(folderFailure(desktopDirectory, error));
    const std::filesystem::path folder = desktopDirectory / reportFolderName;
    std::filesystem::create_directories(folder, error);
    // Creating a folder where a plain file of that name exists need not set an error, so the kind
    // is checked as well. An error from the check itself is kept for the message.
    if (!error && !std::filesystem::is_directory(folder, error) && !error)
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw ExperimentError::system(folderFailure(folder, error));

    // The C locale keeps the digits independent of the user's language, and the time uses hyphens
    // because a colon is not allowed in file names everywhere.
    const std::string base = mediaURL.stem().string() + " \u2014 "
        + QLocale::c().toString(at, QStringLiteral("yyyy-MM-dd HH-mm-ss")).toStdString();
    // Two reports of one second, or of same-named files in two folders,
    // would otherwise take each other's place.
    std::filesystem::path file = folder / (base + ".txt");
    // The first copy is numbered 2, giving "name.txt", "name 2.txt", "name 3.txt". If the lookup
    // fails, exists returns false and the loop ends, leaving any trouble to the write below.
    for (int number = 2; std::filesystem::exists(file, error); ++number)
        file = folder / (base + " " + std::to_string(number) + ".txt");

    QSaveFile out(QString::fromStdString(file.string()));
    const QByteArray bytes = QByteArray::fromStdString(report);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves no partial report under the final name.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ExperimentError::system(
            "The report “" + file.filename().string() + "” could not be written (" + out.errorString().toStdString() + ").");
    return file;
}

std::string SpeechAnalysisExperiment::formatTime(double seconds)
{
    // Beyond this a count of milliseconds no longer fits the integer.
    constexpr double largest = 9.0e15;
    // Catches NaN and both infinities. At the limit, 9.0e15 seconds make 9.0e18 milliseconds, just
    // under the 64-bit maximum of about 9.22e18.
    if (!std::isfinite(seconds) || seconds > largest)
        return "\u2014";
    // Rounding comes before the split, so a carry reaches the larger units: 59.9996 becomes 60000
    // and reads "00:01:00.000", not 60 seconds. Negative times become 0.
    const std::int64_t milliseconds = seconds > 0 ? std::int64_t(std::round(seconds * 1000)) : 0;
    char text[64];
    // 3661.5 seconds are 3661500 milliseconds and give "01:01:01.500". Hours do not wrap at 24 and
    // grow wider past 99.
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, milliseconds / 3600000,
        milliseconds / 60000 % 60, milliseconds / 1000 % 60, milliseconds % 1000);
    return text;
}

double SpeechAnalysisExperiment::analyzedDuration(double mediaDuration)
{
    // Written as a negated comparison so that NaN, which fails every ordering, also gives 0.
    if (!(mediaDuration > 0))
        return 0;
    // 95 stays 95, while 5400 and infinity become 600.
    return mediaDuration < analyzedLimit ? mediaDuration : analyzedLimit;
}

} // namespace orvan
