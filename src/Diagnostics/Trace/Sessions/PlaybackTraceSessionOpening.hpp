#pragma once

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayload.hpp"

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

// What a new trace session is named and what its first record says about
// the machine it runs on.
namespace orvan::PlaybackTraceSessionOpening {

// "Playback Diagnostics yyyy-MM-dd HH-mm-ss xxxxxxxx.jsonl": the local time
// and the first eight characters of the session id, so sessions opened in
// the same second still get files of their own.
std::string fileName(const QDateTime& localNow, std::string_view sessionID);

// The payload of "session.started". A refresh rate that is not a positive
// finite number counts as unknown: it would make the record unwritable.
PlaybackTracePayload startedPayload(const QDateTime& localNow, double hostUptime,
    std::optional<double> displayRefreshRate);

} // namespace orvan::PlaybackTraceSessionOpening
