#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceCategory.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTraceEvent.hpp"

#include <cstdint>
#include <string_view>

namespace orvan {

// Where the derived-record layer writes: the open session, right after the
// record being observed. Everything here runs under the recorder's lock.
class PlaybackTraceDerivedRecordSink {
public:
    virtual ~PlaybackTraceDerivedRecordSink() = default;
    // Appended like any record but never observed again, so a derived record
    // cannot derive another.
    virtual void appendDerivedLocked(PlaybackTraceCategory category, std::string_view name, PlaybackTraceEvent event) = 0;
    // From the counter shared with every recording site.
    virtual std::uint64_t makeOperationID() = 0;
};

} // namespace orvan
