/*
 * Replays a playback trace in sequence order and reports pictures whose claimed origin the earlier
 * records do not bear out. Capture requests and seek evidence are filed as receipts, and a
 * published texture is tied to its receipt by core, boundary, command and attempt. Draws note
 * which publication was last on the main surface; completed steps and logical pauses are then
 * judged against that draw and the receipt behind it. Proof has to precede what it proves, so the
 * order of records matters. The maps point into the caller's records, which must outlive the run.
 */
#include "Diagnostics/Analysis/Checks/PlaybackTraceCaptureChecks.hpp"

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace orvan::PlaybackTraceCaptureChecks {
namespace {

namespace Reading = PlaybackTracePayloadReading;
using Issues = std::vector<PlaybackTraceInvariantIssue>;

// The engine receipt that a capture must point back to.
struct Source {
    std::string core;
    std::uint64_t boundary = 0;
    std::uint64_t command = 0;
    // Part of the key: a native step looks its receipt up with an attempt, a seek capture with
    // none.
    std::optional<std::string> captureAttemptID;

    // Orders the map by all four fields, so receipts that differ in one of them stay separate.
    auto operator<=>(const Source&) const = default;
};

// State builds up from record to record, so one run serves one trace.
class CaptureRun final {
public:
    void visit(const PlaybackTraceRecord& record, Issues& issues)
    {
        const auto& name = record.name;
        if (name == "frame.nativeCaptureRequested")
            captureRequested(record);
        else if (name == "frame.nativeCaptureRejected")
            captureRejected(record);
        else if (name == "render.draw")
            drawn(record);
        else if (name == "frame.discreteCompleted")
            stepCompleted(record, issues);
        else if (name == "anchor.stableEstablished")
            anchorEstablished(record, issues);
        else if (name == "decoder.commandBoundary" || name == "decoder.mutationBoundary")
            boundaryMoved(record);
        // Stands apart from the chain above because a native capture request needs both steps: its
        // attempt is noted and its receipt filed.
        if (name == "frame.seekEvidenceEstablished" || name == "frame.nativeCaptureRequested")
            receiptEstablished(record);
        if (name == "render.texturePublished")
            texturePublished(record, issues);
    }

private:
    void captureRequested(const PlaybackTraceRecord& record)
    {
        if (!record.operationID)
            return;
        // A newer request replaces the operation's attempt. One without an attempt ID clears it,
        // so an older capture can no longer prove the step.
        if (auto attempt = Reading::text(record, "captureAttemptID"))
            attempts_[*record.operationID] = std::move(*attempt);
        else
            attempts_.erase(*record.operationID);
    }

    void captureRejected(const PlaybackTraceRecord& record)
    {
        if (!record.operationID)
            return;
        const auto attempt = attempts_.find(*record.operationID);
        // A late rejection of an older attempt must not withdraw the current one.
        if (attempt != attempts_.end() && Reading::textEquals(record, "captureAttemptID", attempt->second))
            attempts_.erase(attempt);
    }

    void drawn(const PlaybackTraceRecord& record)
    {
        if (!Reading::textEquals(record, "surface", "main"))
            return;
        // A main draw without a serial empties this, and no step or pause can then be proven until
        // another main draw brings one.
        lastMainDraw_ = record.publicationSerial;
        // A draw that names what it drew settles whether that was a cached
        // picture; without that, the cached pictures published are asked.
        const auto kind = Reading::text(record, "provenanceKind");
        lastMainDrawIsCachedPreview_ = kind ? *kind == "cached-scrub-preview"
                                            : record.publicationSerial && cachedPreviews_.contains(*record.publicationSerial);
        // Only a picture not drawn yet can be drawn first later, so the
        // older ones are forgotten: a long trace keeps a handful, not all.
        if (record.publicationSerial)
            cachedPreviews_.erase(cachedPreviews_.begin(), cachedPreviews_.lower_bound(*record.publicationSerial));
    }

    void stepCompleted(const PlaybackTraceRecord& record, Issues& issues)
    {
        // A step that claims a cached picture is judged by that claim alone, even if it also asks
        // for a native capture.
        if (Reading::isTrue(record, "landedOnCachedPreview")) {
            if (!stepPreviewIsProven(record))
                issues.push_back({ "cached-step-preview-not-drawn", record.sequence,
                    "Frame stepping completed on a cached picture that was not the one drawn." });
            return;
        }
        if (!Reading::isTrue(record, "requiresNativeCapture") || stepCaptureIsProven(record))
            return;
        issues.push_back({ "native-frame-step-without-capture", record.sequence,
            "Frame stepping completed without drawing the matching stopped-command capture." });
    }

    // A step whose stopped engine stands on the cached picture drawn for it
    // lands on that picture: the serial is a cached preview's and the last
    // drawn on the main surface.
    bool stepPreviewIsProven(const PlaybackTraceRecord& record) const
    {
        // The serial is tested first because two empty optionals compare equal and would pass as a
        // match.
        return record.publicationSerial && lastMainDraw_ == record.publicationSerial && lastMainDrawIsCachedPreview_;
    }

    bool stepCaptureIsProven(const PlaybackTraceRecord& record) const
    {
        // Operation 3 requests attempt "a", the texture is published as 12 and drawn on the main
        // surface: a step of operation 3 completing with 12 at the same position is proven. Had
        // "a" been rejected before the step completed, it would not be.
        const PlaybackTraceRecord* capture = capturedFor(record.publicationSerial);
        // The receipt behind a serial may also be seek evidence, which does not prove a step.
        if (!capture || capture->name != "frame.nativeCaptureRequested")
            return false;
        if (capture->operationID != record.operationID || capture->position != record.position)
            return false;
        if (!lastMainDraw_ || lastMainDraw_ != record.publicationSerial || !record.operationID)
            return false;
        // The capture must belong to the operation's current attempt, not to one since replaced or
        // withdrawn.
        const auto attempt = attempts_.find(*record.operationID);
        return attempt != attempts_.end() && Reading::textEquals(*capture, "captureAttemptID", attempt->second);
    }

    void anchorEstablished(const PlaybackTraceRecord& record, Issues& issues)
    {
        if (!Reading::textEquals(record, "reason", "logicalPause"))
            return;
        // A pause that names a publication must prove it; one that names none fails just when it
        // says a video frame is required.
        const bool failed = record.publicationSerial ? !logicalPauseIsProven(record)
                                                     : Reading::isTrue(record, "requiresVideoFrame");
        if (failed)
            issues.push_back({ "logical-pause-without-final-frame", record.sequence,
                "Pause was declared stable without drawing its exact stopped destination." });
    }

    bool logicalPauseIsProven(const PlaybackTraceRecord& record) const
    {
        if (!lastMainDraw_ || lastMainDraw_ != record.publicationSerial)
            return false;
        const PlaybackTraceRecord* capture = capturedFor(record.publicationSerial);
        // The pause's position is compared with the one the capture requested, and both flags are
        // read from the receipt, not from the pause.
        return capture && capture->requestedPosition == record.position && Reading::isTrue(*capture, "accurate")
            && Reading::isTrue(*capture, "pausedCapture");
    }

    void boundaryMoved(const PlaybackTraceRecord& record)
    {
        const auto core = Reading::text(record, "decoderCore");
        const auto boundary = Reading::serial(record, "decoderBoundary");
        // The latest boundary of a core replaces the earlier one; texturePublished compares
        // against it.
        if (core && boundary)
            boundaries_[*core] = *boundary;
    }

    void receiptEstablished(const PlaybackTraceRecord& record)
    {
        auto core = Reading::text(record, "decoderCore");
        const auto boundary = Reading::serial(record, "decoderBoundary");
        if (!core || !boundary || !record.requestID)
            return;
        // The receipt's request ID takes the command's place in the key, so a texture's
        // nativeCommandID must equal it. A later receipt with the same key replaces the earlier
        // one.
        sources_[Source { std::move(*core), *boundary, *record.requestID, Reading::text(record, "captureAttemptID") }]
            = &record;
    }

    void texturePublished(const PlaybackTraceRecord& record, Issues& issues)
    {
        // Remembered for draws that do not name their provenance; a cached preview then leaves
        // below, as it claims no capture.
        if (Reading::textEquals(record, "provenanceKind", "cached-scrub-preview") && record.publicationSerial)
            cachedPreviews_.insert(*record.publicationSerial);
        const bool nativeStep = Reading::textEquals(record, "provenanceKind", "native-frame-step-capture");
        if (!nativeStep && !Reading::textEquals(record, "provenanceKind", "seek-boundary-capture"))
            return;
        auto core = Reading::text(record, "decoderCore");
        const auto boundary = Reading::serial(record, "decoderBoundary");
        const auto command = Reading::serial(record, "nativeCommandID");
        // Without all three the receipt cannot be looked up, so the publication is reported and
        // gets no link to a source.
        if (!core || !boundary || !command) {
            issues.push_back({ "capture-missing-evidence", record.sequence,
                "A seek-labelled publication lacks core, boundary or native command identity." });
            return;
        }
        std::optional<std::string> attempt;
        if (nativeStep) {
            attempt = Reading::text(record, "captureAttemptID");
            if (!attempt) {
                issues.push_back({ "capture-missing-evidence", record.sequence,
                    "A native-step capture lacks its capture-attempt identity." });
                return;
            }
        }
        const std::string_view expectedSource = nativeStep ? "frame.nativeCaptureRequested" : "frame.seekEvidenceEstablished";
        const auto source = sources_.find(Source { *core, *boundary, *command, attempt });
        // Both kinds of receipt share one map, so the name is checked as well as the key.
        if (source != sources_.end() && source->second->name == expectedSource) {
            if (record.publicationSerial)
                captures_[*record.publicationSerial] = source->second;
        } else {
            issues.push_back({ "capture-missing-receipt", record.sequence,
                "No matching established native receipt exists in this trace; capture provenance is unverified." });
        }
        // Judged apart from the receipt, so one publication can raise both issues. A texture of
        // boundary 5 is reported once its core has moved to 6; a core with no boundary record yet
        // is not judged.
        const auto latest = boundaries_.find(*core);
        if (latest != boundaries_.end() && latest->second != *boundary)
            issues.push_back({ "capture-after-revocation", record.sequence,
                "A seek-labelled texture was published after its decoder boundary was revoked." });
    }

    // Gives null both for an empty serial and for a publication that was never tied to a receipt.
    const PlaybackTraceRecord* capturedFor(const std::optional<std::uint64_t>& serial) const
    {
        if (!serial)
            return nullptr;
        const auto found = captures_.find(*serial);
        return found != captures_.end() ? found->second : nullptr;
    }

    std::map<std::uint64_t, std::string> attempts_; // operation id -> capture attempt
    std::optional<std::uint64_t> lastMainDraw_;
    std::map<std::string, std::uint64_t> boundaries_; // decoder core -> latest boundary
    std::map<Source, const PlaybackTraceRecord*> sources_;
    std::map<std::uint64_t, const PlaybackTraceRecord*> captures_; // publication serial -> source record
    // With 4, 7 and 9 held, a main draw of 7 leaves 7 and 9; 7 stays so that drawing it again is
    // still recognised.
    std::set<std::uint64_t> cachedPreviews_; // publication serials from the last main draw on
    bool lastMainDrawIsCachedPreview_ = false;
};

} // namespace

std::vector<PlaybackTraceInvariantIssue> check(std::span<const PlaybackTraceRecord> records)
{
    return checkOrdered(PlaybackTraceRecordOrder::bySequence(records));
}

// Expects records already in sequence order. Each call starts a fresh run, so nothing carries over
// between traces.
std::vector<PlaybackTraceInvariantIssue> checkOrdered(const PlaybackTraceRecordOrder::Ordered& records)
{
    Issues issues;
    CaptureRun run;
    for (const PlaybackTraceRecord* record : records)
        run.visit(*record, issues);
    return issues;
}

} // namespace orvan::PlaybackTraceCaptureChecks
