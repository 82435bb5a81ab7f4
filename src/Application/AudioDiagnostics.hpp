#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvan {

// A process-wide log of audio events. The facility is built but switched
// off: nothing is written, no file is created, and revealing shows nothing.
class AudioDiagnostics final {
public:
    static constexpr bool isEnabled = false;

    static AudioDiagnostics& shared();

    // One line of the log; dropped while the switch is off.
    void log(const std::string& line);
    // Shows the log file in the file manager; nothing without a file.
    void revealLog();
    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    double beganAt() const { return beganAt_; }

private:
    AudioDiagnostics();

    double beganAt_;
    // Set only when the switch is on and a file was opened.
    std::optional<std::filesystem::path> fileURL_;
};

} // namespace orvan
