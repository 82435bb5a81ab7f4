#pragma once

#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Playback/MainView/Provenance/AppDrivenMovementPublicationProvenance.hpp"
#include "Playback/MainView/Provenance/CausalFramePublicationProvenance.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Identities/PreviewOperationToken.hpp"
#include "Rendering/Pipeline/FramePipelineState.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// The rules by which a requester binds the next rendered frame to one
// decoder command, and by which it later takes or drops the frame that was
// published for it. The evidence checks read the decoder's revision under the
// decoder domain's lock and must run before the pipeline's lock is taken;
// everything that takes a FramePipelineState expects the caller to hold it.
struct CausalFrameCaptures {
    using Owner = FramePresentationHoldOwner;

    // Paused evidence under a current ticket, settled exactly on the target,
    // from a command that fits the stage (a native step for the step stage,
    // a seek or load otherwise), with an attempt identity for a step.
    static bool admits(const PositionPublicationProvenance& provenance, const MPVDecoderFrameEvidence& evidence);
    // The same without the stage rules: any command but a native step.
    static bool admits(const AppDrivenMovementPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);

    // Expects the capture when the pipeline renders for the evidence's very
    // domain. Replaces whatever the lease held, without a word to anyone.
    static bool install(FramePipelineState& state, const CausalFramePublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence);
    // A media load never displaces another requester: only an idle lease of
    // a pipeline bound to the evidence's domain takes it.
    static bool installMediaLoad(FramePipelineState& state, const MediaSessionID& id,
        const MPVDecoderFrameEvidence& evidence);

    // The waiting publication becomes the published slot and, for a hold
    // owner, the held one too. A named owner must be the one holding.
    static bool accept(FramePipelineState& state, const std::optional<Owner>& owner,
        const CausalFramePublicationProvenance& provenance, std::uint64_t serial);
    // The owner must hold; the frame becomes both held and published.
    static bool pin(FramePipelineState& state, const Owner& owner, const CausalFramePublicationProvenance& provenance,
        std::uint64_t serial);
    // The owner must hold; the frame is set aside as the retained picture.
    // A frame whose slot is already the held one cannot be retained, yet the
    // publication is consumed all the same.
    static bool retain(FramePipelineState& state, const Owner& owner, const CausalFramePublicationProvenance& provenance,
        std::uint64_t serial);

    static void discard(FramePipelineState& state, const PreviewOperationToken& request);
    static void discard(FramePipelineState& state, const PositionOperationToken& token);
};

} // namespace orvan
