#pragma once

#include "DriveScript.hpp"

#include <filesystem>
#include <ostream>

namespace orvan::tools {

// Exit statuses of the driver.
enum class DriveExit : int {
    // Every request ended and the trace is clean.
    success = 0,
    // The trace checker found issues.
    traceIssues = 1,
    // The clip cannot be played, the script is malformed or the output
    // cannot be written.
    unusable = 2,
    // A request did not end in time.
    unfinished = 3,
};

struct DriveOptions {
    // The program's own player window, driven by real input as well, or a
    // bare player window round the playback.
    DriveMode mode = DriveMode::playback;
    std::filesystem::path clip;
    std::filesystem::path outputDirectory;
    DriveScript script {};
};

// Opens the clip paused at its start in a playback controller under a shown
// video view (in the window mode, through the program's player window),
// records a trace session while the script runs, prints one JSON line a
// request to `out`, and judges the trace. Needs a running application.
DriveExit runDriveSession(const DriveOptions& options, std::ostream& out, std::ostream& err);

} // namespace orvan::tools
