/*
 * Dispatches render records by name to handlers that first bring the serials in the shared
 * semantic state up to date, then let the ownership and post-completion helpers work from that
 * state. The helpers are built on the spot around the same state and sink, so what one record
 * stores is what the next one starts from. Hold and release records refresh serials even when they
 * report no transition, but only a transition makes them write a derived record or touch the
 * picture's owner. Records with other names pass through without effect.
 */
#include "Diagnostics/Trace/Semantic/Observers/PlaybackTraceRenderObserver.hpp"

#include "Diagnostics/Trace/Recorder/Records/PlaybackTracePayloadReading.hpp"
#include "Diagnostics/Trace/Semantic/Ownership/PlaybackTraceOwnership.hpp"
#include "Diagnostics/Trace/Sessions/PlaybackTracePostCompletion.hpp"

#include <algorithm>
#include <string_view>

namespace orvan {

// Records are told apart by name many times each; a name of another
// length fails the comparison with a view at once.
using namespace std::string_view_literals;

namespace {

using PlaybackTracePayloadReading::flag;
using PlaybackTracePayloadReading::serial;

} // namespace

void PlaybackTraceRenderObserver::observe(const PlaybackTraceRecord& record)
{
    if (record.name == "render.texturePublished"sv)
        texturePublished(record);
    else if (record.name == "render.draw"sv)
        draw(record);
    else if (record.name == "render.presentationHeld"sv)
        presentationHeld(record);
    else if (record.name == "render.presentationReleased"sv)
        presentationReleased(record);
    else if (record.name == "render.publicationPositionSampled"sv)
        PlaybackTracePostCompletion(state_, sink_).observePositionSample(record);
}

void PlaybackTraceRenderObserver::texturePublished(const PlaybackTraceRecord& record)
{
    if (!record.publicationSerial)
        return;
    // The maximum keeps the latest serial from moving back: with 12 known, a record for 10 leaves
    // 12.
    state_.latestSerial = std::max(state_.latestSerial, *record.publicationSerial);
    PlaybackTracePostCompletion(state_, sink_).observePublication(record);
    // A newer frame replaces whatever was accepted, unless a hold keeps it.
    if (!state_.heldSerial && state_.presentationOwner != PlaybackTracePresentationOwner::mpvLatest) {
        // This is also reached after a release that left the owner at heldTexture: the held serial
        // is cleared by then, so the next publication hands the picture to mpvLatest.
        PlaybackTraceOwnership ownership(state_, sink_);
        ownership.change(PlaybackTracePresentationOwner::mpvLatest, std::nullopt, ownership.rendererContext(),
            "laterPublication");
    }
}

void PlaybackTraceRenderObserver::draw(const PlaybackTraceRecord& record)
{
    if (!record.publicationSerial)
        return;
    // Replaced, not maximised: unlike the latest serial, the drawn one may go down, as when a hold
    // shows an earlier frame.
    state_.drawnSerial = record.publicationSerial;
    PlaybackTracePostCompletion(state_, sink_).observeDraw(record);
}

void PlaybackTraceRenderObserver::presentationHeld(const PlaybackTraceRecord& record)
{
    if (record.publicationSerial)
        state_.latestSerial = std::max(state_.latestSerial, *record.publicationSerial);
    state_.heldSerial = serial(record, "heldSerial");
    // A missing flag counts as no transition, so a repeated hold report refreshes the serials
    // above and stops here.
    if (flag(record, "transitioned") != true)
        return;

    PlaybackTraceOwnership ownership(state_, sink_);
    const auto context = ownership.rendererContext();
    // Written before the change, so it still names the owner being replaced.
    sink_.appendDerivedLocked(PlaybackTraceCategory::presentation, "presentation.holdStarted",
        { .publicationSerial = state_.latestSerial, .payload = ownership.payload(context) });
    ownership.change(PlaybackTracePresentationOwner::heldTexture, std::nullopt, context, "holdStarted");
}

void PlaybackTraceRenderObserver::presentationReleased(const PlaybackTraceRecord& record)
{
    // The payload's serial takes precedence; the record's own is used only when the payload has
    // none.
    if (const auto latest = serial(record, "latestSerial"))
        state_.latestSerial = std::max(state_.latestSerial, *latest);
    else if (record.publicationSerial)
        state_.latestSerial = std::max(state_.latestSerial, *record.publicationSerial);
    if (const auto drawn = serial(record, "drawnSerial"))
        state_.drawnSerial = drawn;
    if (flag(record, "transitioned") != true)
        return;

    // Cleared before the context is built, so the payload below reports no held serial; the one
    // let go is copied in separately as "releasedHeldSerial".
    state_.heldSerial.reset();
    const bool showLatest = flag(record, "showLatest").value_or(true);
    auto owner = showLatest ? PlaybackTracePresentationOwner::mpvLatest : PlaybackTracePresentationOwner::heldTexture;
    // Only the key's presence is tested, and it outranks showLatest: with showLatest false and an
    // accepted serial present, the owner becomes discreteAcceptedTexture, not heldTexture.
    if (record.payload.contains("acceptedSerial"))
        owner = PlaybackTracePresentationOwner::discreteAcceptedTexture;

    PlaybackTraceOwnership ownership(state_, sink_);
    const auto context = ownership.rendererContext();
    auto payload = ownership.payload(context);
    payload["releasedHeldSerial"] = PlaybackTracePayloadReading::copied(record, "releasedHeldSerial");
    sink_.appendDerivedLocked(PlaybackTraceCategory::presentation, "presentation.holdReleased",
        { .publicationSerial = record.publicationSerial, .payload = std::move(payload) });
    ownership.change(owner, std::nullopt, context, "holdReleased");
}

} // namespace orvan
