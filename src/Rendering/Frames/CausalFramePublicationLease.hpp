#pragma once

#include "Playback/MainView/Provenance/CausalFrameCapture.hpp"
#include "Playback/MainView/Provenance/FramePublicationUpdate.hpp"
#include "Rendering/Frames/Slots/FrameSlotIndex.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace orvan {

// The frame pipeline's one place of causal state: the capture the next
// rendered frame is awaited for, or the frame that was published for it and
// waits to be accepted. Never both: expecting drops a waiting publication and
// publishing ends the expectation. Read and written under the pipeline's lock.
struct CausalFramePublicationLease {
    struct Publication {
        CausalFramePublicationProvenance provenance;
        MPVDecoderFrameEvidence evidence;
        FrameSlotIndex slot = 0;
        std::uint64_t serial = 0;
        // The frame was the picture the engine had last rendered, so it was
        // not rendered again: the slot still shows it under that earlier
        // publication until this one is taken (accepted, pinned, retained).
        bool sharesSlot = false;
        FramePublicationUpdate update = FramePublicationUpdate::unavailable;

        bool operator==(const Publication&) const = default;
    };

    std::optional<CausalFrameCapture> expectedCapture {};
    std::optional<Publication> publication {};

    std::optional<CausalFramePublicationProvenance> expected() const;
    // The slot of an unaccepted causal frame; never handed out for writing.
    std::optional<FrameSlotIndex> protectedSlot() const;

    void expect(const CausalFramePublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence);
    // True when exactly this capture was expected; it then becomes the
    // waiting publication.
    bool publish(const CausalFrameCapture& capture, FrameSlotIndex slot, std::uint64_t serial, bool sharesSlot = false,
        FramePublicationUpdate update = FramePublicationUpdate::unavailable);
    // The slot of the waiting publication when it matches both; it is consumed.
    std::optional<FrameSlotIndex> accept(const CausalFramePublicationProvenance& provenance, std::uint64_t serial);
    // True when exactly this capture was expected; the expectation ends.
    bool reject(const CausalFrameCapture& capture);
    // Clears the expectation and the publication, each independently, when
    // the predicate holds for its provenance.
    void discard(const std::function<bool(const CausalFramePublicationProvenance&)>& predicate);
    // Drops the waiting publication with this serial when its evidence was
    // taken under the same decoder domain and revision as the given one.
    void discardPublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence);
    void reset();

    bool operator==(const CausalFramePublicationLease&) const = default;
};

} // namespace orvan
