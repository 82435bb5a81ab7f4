#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceRecord.hpp"

#include <functional>

namespace orvan {

// Told of every record written, on the writer queue. It must not stop the
// recorder.
using PlaybackTraceRecordObserver = std::function<void(const PlaybackTraceRecord&)>;

} // namespace orvan
