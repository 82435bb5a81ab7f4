#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/MainView/Provenance/CausalFramePublicationProvenance.hpp"

namespace orvan {

// A request to bind the next rendered frame to one decoder command. Two
// captures are the same capture only when provenance and evidence are both
// equal; evidence equality includes the ticket, so a capture made under an
// older decoder revision is a different capture.
struct CausalFrameCapture {
    CausalFramePublicationProvenance provenance;
    MPVDecoderFrameEvidence evidence;

    bool isMediaLoad() const { return provenance.isMediaLoad(); }

    bool operator==(const CausalFrameCapture&) const = default;
};

} // namespace orvan
