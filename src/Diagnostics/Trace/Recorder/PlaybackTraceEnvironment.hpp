#pragma once

#include "Diagnostics/Trace/Semantic/DisplayRefreshRateSource.hpp"
#include "Platform/Desktop/FileReveal.hpp"
#include "Platform/Threads/Clock.hpp"

#include <filesystem>
#include <functional>
#include <memory>

// Only the code that reads or sets the date needs Qt's date type; the
// recorder's many users do not.
class QDateTime;

namespace orvan {

// The services the trace recorder reaches outside itself. The program uses
// system(); tests hand in a manual clock, a fixed date, a temporary folder
// and a fake reveal, so no file manager ever opens.
struct PlaybackTraceEnvironment {
    // Uptime: the zero of each session's record times. Non-owning; it must
    // outlive the recorder.
    const Clock* uptime = nullptr;
    // The local date and time, for file names and the session's wall clock.
    std::function<QDateTime()> localNow;
    // Where a session without a given file writes.
    std::function<std::filesystem::path()> defaultFolder;
    std::shared_ptr<FileReveal> reveal;
    std::shared_ptr<const DisplayRefreshRateSource> display;

    static PlaybackTraceEnvironment system();
};

} // namespace orvan
