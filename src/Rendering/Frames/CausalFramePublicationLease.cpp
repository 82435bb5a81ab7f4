/*
 * Carries one causal frame from awaited to published to accepted. expect() arms a capture,
 * publish() turns exactly that capture into a waiting publication, and accept() consumes it and
 * hands back its slot. A call that does not match changes nothing, so an answer meant for a
 * different capture leaves the current one standing.
 */
#include "Rendering/Frames/CausalFramePublicationLease.hpp"

namespace orvan {

std::optional<CausalFramePublicationProvenance> CausalFramePublicationLease::expected() const
{
    if (!expectedCapture)
        return std::nullopt;
    return expectedCapture->provenance;
}

std::optional<FrameSlotIndex> CausalFramePublicationLease::protectedSlot() const
{
    if (!publication)
        return std::nullopt;
    return publication->slot;
}

void CausalFramePublicationLease::expect(const CausalFramePublicationProvenance& provenance,
    const MPVDecoderFrameEvidence& evidence)
{
    expectedCapture = CausalFrameCapture { provenance, evidence };
    // Dropping the waiting publication also ends the protection of its slot, since protectedSlot()
    // reads it from there.
    publication.reset();
}

bool CausalFramePublicationLease::publish(const CausalFrameCapture& capture, FrameSlotIndex slot, std::uint64_t serial,
    bool sharesSlot, FramePublicationUpdate update)
{
    if (!expectedCapture || !(*expectedCapture == capture))
        return false;
    expectedCapture.reset();
    publication = Publication { capture.provenance, capture.evidence, slot, serial, sharesSlot, update };
    return true;
}

std::optional<FrameSlotIndex> CausalFramePublicationLease::accept(const CausalFramePublicationProvenance& provenance,
    std::uint64_t serial)
{
    // Provenance and serial must both match; otherwise the publication stays and keeps its slot
    // protected.
    if (!publication || !(publication->provenance == provenance) || publication->serial != serial)
        return std::nullopt;
    const auto slot = publication->slot;
    publication.reset();
    return slot;
}

bool CausalFramePublicationLease::reject(const CausalFrameCapture& capture)
{
    if (!expectedCapture || !(*expectedCapture == capture))
        return false;
    expectedCapture.reset();
    return true;
}

void CausalFramePublicationLease::discard(const std::function<bool(const CausalFramePublicationProvenance&)>& predicate)
{
    // Calling an empty std::function would throw, so without a predicate nothing is discarded.
    if (!predicate)
        return;
    if (expectedCapture && predicate(expectedCapture->provenance))
        expectedCapture.reset();
    if (publication && predicate(publication->provenance))
        publication.reset();
}

void CausalFramePublicationLease::discardPublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence)
{
    if (!publication || publication->serial != serial)
        return;
    // Only the ticket's domain and revision are compared; evidence that differs elsewhere still
    // drops the publication.
    const auto& held = publication->evidence.ticket;
    if (held.domain() != evidence.ticket.domain() || held.revision() != evidence.ticket.revision())
        return;
    publication.reset();
}

void CausalFramePublicationLease::reset()
{
    expectedCapture.reset();
    publication.reset();
}

} // namespace orvan
