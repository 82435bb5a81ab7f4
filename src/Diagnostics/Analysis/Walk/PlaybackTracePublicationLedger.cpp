/*
 * Walks the records that carry a publication serial and checks draws and pinned step frames
 * against what was published before them. A publication stores its update kind and provenance
 * under its serial, and later pins look them up there. Draws are compared with the highest serial
 * published so far and kept for later measurement. Publications and draws are also passed on to
 * the pause window, so records must arrive in trace order.
 */
#include "Diagnostics/Analysis/Walk/PlaybackTracePublicationLedger.hpp"

#include "Diagnostics/Analysis/PlaybackTraceNumberText.hpp"
#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

namespace orvan {

namespace Reading = PlaybackTracePayloadReading;

namespace {

// A missing text erases the entry, so a serial published again never keeps the value of its
// earlier publication.
void storeText(std::map<std::uint64_t, std::string>& table, std::uint64_t serial, std::optional<std::string> text)
{
    if (text)
        table[serial] = std::move(*text);
    else
        table.erase(serial);
}

} // namespace

PlaybackTracePublicationLedger::PlaybackTracePublicationLedger(PlaybackTracePauseLeakageWindow& pauseWindow)
    : pauseWindow_(pauseWindow)
{
}

void PlaybackTracePublicationLedger::visit(const PlaybackTraceRecord& record, PlaybackTraceInvariantReport& report)
{
    if (!record.publicationSerial)
        return;
    const std::uint64_t serial = *record.publicationSerial;
    if (record.name == "render.texturePublished")
        published(record, serial);
    else if (record.name == "frame.candidatePinnedAwaitingDraw")
        candidatePinned(record, serial, report);
    else if (record.name == "render.draw")
        drawn(record, serial, report);
}

void PlaybackTracePublicationLedger::published(const PlaybackTraceRecord& record, std::uint64_t serial)
{
    storeText(frameUpdates_, serial, Reading::text(record, "frameUpdate"));
    storeText(provenance_, serial, Reading::text(record, "provenanceKind"));
    if (serial > highestPublished_)
        highestPublished_ = serial;
    pauseWindow_.published();
}

void PlaybackTracePublicationLedger::candidatePinned(
    const PlaybackTraceRecord& record, std::uint64_t serial, PlaybackTraceInvariantReport& report) const
{
    const auto update = frameUpdates_.find(serial);
    // A serial with no stored update kind cannot be judged and raises no issue.
    if (update == frameUpdates_.end() || update->second == "newFrame")
        return;
    // A capture of the stopped step command is the new frame by construction,
    // whatever the renderer called its update.
    const auto provenance = provenance_.find(serial);
    if (provenance != provenance_.end() && provenance->second == "native-frame-step-capture")
        return;
    report.issues.push_back({ "frame-step-selected-nonadvancing-image", record.sequence,
        "Native frame stepping selected a redraw, repeated frame or unavailable frame update." });
}

void PlaybackTracePublicationLedger::drawn(
    const PlaybackTraceRecord& record, std::uint64_t serial, PlaybackTraceInvariantReport& report)
{
    // The draw is kept even when it is reported below. The check compares only with the highest
    // serial: after publishing 7, a draw of 9 is reported, while a draw of 5 passes even if 5
    // itself was never seen.
    draws_.push_back({ serial, record.sequence, record.monotonicTime });
    // Before the first publication the surface may still show a frame from
    // before the trace opened.
    if (highestPublished_ != 0 && highestPublished_ < serial)
        report.issues.push_back({ "publication-to-draw-ordering", record.sequence,
            "Draw selected unpublished serial " + PlaybackTraceNumberText::decimal(serial) + "." });
    pauseWindow_.drew(serial);
}

} // namespace orvan
