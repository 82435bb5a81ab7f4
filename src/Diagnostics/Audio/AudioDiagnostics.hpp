#pragma once

#include "Platform/Desktop/FileReveal.hpp"
#include "Platform/Threads/Clock.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

class SerialQueue;

// A process-wide log of audio events, written on a queue of its own to a
// file in the logs folder. The program's log is built but switched off:
// nothing is written, no file is created, and revealing shows nothing.
class AudioDiagnostics final {
public:
    static constexpr bool isEnabled = false;
    static constexpr const char* writerLabel = "net.vantrelske.Orvan.audio-diagnostics";

    // The program's log, switched as built.
    static AudioDiagnostics& shared();

    // A log with its switch given, whose file, when on, goes into the folder
    // (made when missing) as "Audio Diagnostics yyyy-MM-dd HH-mm-ss.log".
    AudioDiagnostics(bool enabled, std::filesystem::path folder, const Clock& clock = SystemClock::shared(),
        std::unique_ptr<FileReveal> reveal = nullptr);
    // Closes the file on the writer queue, waiting for it.
    ~AudioDiagnostics();
    AudioDiagnostics(const AudioDiagnostics&) = delete;
    AudioDiagnostics& operator=(const AudioDiagnostics&) = delete;

    // One line of the log, after the seconds since the log began; dropped
    // while the switch is off.
    void log(const std::string& line);
    // Shows the log file in the file manager once all that was logged is in
    // it; nothing without a file.
    void revealLog();
    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    double beganAt() const { return beganAt_; }

private:
    const Clock& clock_;
    std::unique_ptr<SerialQueue> writer_;
    double beganAt_;
    // The writer queue's.
    std::FILE* handle_ = nullptr;
    // Set only when the switch is on.
    std::optional<std::filesystem::path> fileURL_;
    std::unique_ptr<FileReveal> reveal_;
};

} // namespace orvan
