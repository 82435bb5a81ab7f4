/*
 * Builds the file name and the first payload of a trace session from the caller's values and what
 * Qt and sysconf report. Nothing here keeps state, and neither function depends on the other.
 */
#include "Diagnostics/Trace/Sessions/PlaybackTraceSessionOpening.hpp"

#include <QLocale>
#include <QSysInfo>

#include <cmath>
#include <unistd.h>

namespace orvan::PlaybackTraceSessionOpening {

std::string fileName(const QDateTime& localNow, std::string_view sessionID)
{
    // The C locale keeps the digits plain whatever the user's language is.
    const QString stamp = QLocale::c().toString(localNow, QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    std::string name = "Playback Diagnostics ";
    name += stamp.toStdString();
    name += ' ';
    // An id shorter than eight characters is taken whole.
    name += sessionID.substr(0, 8);
    name += ".jsonl";
    return name;
}

PlaybackTracePayload startedPayload(const QDateTime& localNow, double hostUptime,
    std::optional<double> displayRefreshRate)
{
    PlaybackTracePayload payload;
    payload["wallClock"] = localNow.toUTC().toString(Qt::ISODate).toStdString();
    payload["hostUptime"] = hostUptime;
    payload["macOS"] = QSysInfo::prettyProductName().toStdString();
    payload["processorCount"] = static_cast<std::int64_t>(::sysconf(_SC_NPROCESSORS_CONF));
    payload["activeProcessors"] = static_cast<std::int64_t>(::sysconf(_SC_NPROCESSORS_ONLN));
    // An absent rate, 0 and NaN all end as an explicit null, so the key is there in every payload.
    const bool knownRate = displayRefreshRate && std::isfinite(*displayRefreshRate) && *displayRefreshRate > 0;
    payload["displayRefreshRate"] = knownRate ? PlaybackTraceValue(*displayRefreshRate) : PlaybackTraceValue::null();
    return payload;
}

} // namespace orvan::PlaybackTraceSessionOpening
