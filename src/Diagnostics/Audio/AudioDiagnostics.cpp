/*
 * Writes timed lines to a log file through a serial queue that owns the file handle. The
 * constructor picks the path and queues the opening, log queues one line at a time, and revealLog
 * and the destructor wait for the queue before going on. An empty fileURL_ marks the log as
 * switched off and makes log and revealLog return at once.
 */
#include "Diagnostics/Audio/AudioDiagnostics.hpp"

#include "Platform/Files/Locations.hpp"
#include "Platform/Threads/Queues/SerialQueue.hpp"

#include <QDateTime>
#include <QLocale>

#include <cinttypes>
#include <system_error>

namespace orvan {

namespace {

std::filesystem::path logFileName()
{
    const auto stamp = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    return "Audio Diagnostics " + stamp.toStdString() + ".log";
}

} // namespace

AudioDiagnostics& AudioDiagnostics::shared()
{
    static AudioDiagnostics diagnostics(isEnabled, Locations::logsDirectory());
    return diagnostics;
}

AudioDiagnostics::AudioDiagnostics(bool enabled, std::filesystem::path folder, const Clock& clock,
    std::unique_ptr<FileReveal> reveal)
    : clock_(clock)
    , writer_(std::make_unique<SerialQueue>(writerLabel))
    , beganAt_(clock.now())
    , reveal_(reveal ? std::move(reveal) : std::make_unique<DesktopFileReveal>())
{
    if (!enabled) {
        return;
    }
    // The path must be built before the capture below moves folder away.
    fileURL_ = folder / logFileName();
    writer_->async([this, folder = std::move(folder), file = *fileURL_] {
        // A failure here is not acted on: if the file then cannot be opened, handle_ stays null
        // and lines are dropped.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        handle_ = std::fopen(file.c_str(), "a");
    });
}

AudioDiagnostics::~AudioDiagnostics()
{
    writer_->sync([this] {
        if (handle_) {
            std::fclose(handle_);
            handle_ = nullptr;
        }
    });
}

void AudioDiagnostics::log(const std::string& line)
{
    if (!fileURL_) {
        return;
    }
    // Taken on the calling thread, so time spent waiting in the queue does not shift the stamp.
    const double elapsed = clock_.now() - beganAt_;
    writer_->async([this, line, elapsed] {
        if (handle_) {
            std::fprintf(handle_, "%.3f %s\n", elapsed, line.c_str());
        }
    });
}

void AudioDiagnostics::revealLog()
{
    if (!fileURL_) {
        return;
    }
    // Lines may still sit in the stdio buffer; flushing hands them to the system before the file
    // is shown.
    writer_->sync([this] {
        if (handle_) {
            std::fflush(handle_);
        }
    });
    reveal_->reveal(*fileURL_);
}

} // namespace orvan
