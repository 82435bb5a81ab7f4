#pragma once

#include "Diagnostics/Trace/Semantic/Ownership/FramePresentationTraceSnapshot.hpp"
#include "Playback/Engine/Decoder/MPVDecoderFrameEvidence.hpp"
#include "Playback/MainView/CachedScrubPreviewResult.hpp"
#include "Playback/MainView/FramePresentationHold.hpp"
#include "Playback/MainView/FramePresentationHoldOwner.hpp"
#include "Playback/MainView/Provenance/AppDrivenMovementPublicationProvenance.hpp"
#include "Playback/MainView/Provenance/FramePublicationOrigin.hpp"
#include "Playback/MainView/Provenance/PositionPublicationProvenance.hpp"
#include "Playback/MainView/ScrubGOPRetirement.hpp"
#include "Playback/Model/Identities/MediaSessionID.hpp"
#include "Playback/Model/Identities/PositionOperationToken.hpp"
#include "Playback/Model/Identities/PreviewOperationToken.hpp"
#include "Playback/Model/Identities/TransportOperationToken.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What the playback's components need of the main video view and its frame
// pipeline: the serials and the one presentation hold, and the causal
// publications of position commands. Every call that changes what must be
// shown also redisplays the view and its projection. Main thread.
class MainViewPresentation {
public:
    virtual ~MainViewPresentation() = default;

    // Read under the pipeline's lock: the held, newest and drawn serials.
    virtual FramePresentationTraceSnapshot traceSnapshot() const = 0;
    virtual std::optional<FramePresentationHoldOwner> presentationHoldOwner() const = 0;

    virtual FramePresentationHold holdPresentation(const FramePresentationHoldOwner& owner) = 0;
    // Granted only while nothing is held and the expected serial is both the
    // newest publication and the one drawn on the main surface.
    virtual std::optional<FramePresentationHold> holdSettledPausePresentation(const FramePresentationHoldOwner& owner,
        std::uint64_t expectedLatestSerial)
        = 0;
    // Any owner's hold when none is given.
    virtual void releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest) = 0;
    // Shows the publication under the owner's hold; true when it was shown.
    virtual bool revealPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial) = 0;

    // From the returned serial on, publications belong to the engine-driven
    // movement of the token.
    virtual std::uint64_t establishMovementPublicationBaseline(const TransportOperationToken& token) = 0;

    // Binds the next rendered frame to the command that caused it.
    virtual void publishCurrentFrame(const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence)
        = 0;
    // Shows the publication under the owner's hold; true when it was shown.
    virtual bool acceptPositionPublication(const std::optional<FramePresentationHoldOwner>& owner,
        const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial)
        = 0;
    // Drops an unaccepted publication when its evidence ticket matches.
    virtual void discardFramePublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence) = 0;
    // Drops the expected capture and every unaccepted publication of the token.
    virtual void discardPositionPublications(const PositionOperationToken& token) = 0;

    // What a scrub needs besides: moving its hold from request to request,
    // keeping frames for later, and the sampled position of a publication
    // (whatever its media session).
    virtual bool transferPresentation(const FramePresentationHoldOwner& from, const FramePresentationHoldOwner& to,
        std::optional<std::uint64_t> retaining)
        = 0;
    virtual bool pinPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial) = 0;
    // Keeps a publication under the owner's hold to be shown later.
    virtual bool retainPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial) = 0;
    virtual bool retainPositionPublication(const FramePresentationHoldOwner& owner,
        const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial)
        = 0;
    virtual void discardRetainedPresentation(const FramePresentationHoldOwner& owner) = 0;
    // Until the owner's hold ends, the engine's redraws of the held frame
    // (with a subtitle changed over it, say) replace it on screen; true when
    // the owner holds.
    virtual bool followHeldPictureRedraws(const FramePresentationHoldOwner& owner) = 0;
    // Only a publication of that media session, when one is given.
    virtual std::optional<double> sampledPosition(std::optional<std::uint64_t> serial,
        const std::optional<MediaSessionID>& mediaSessionID) const = 0;
    // What caused a recent publication: a frame can prove which decoder
    // command it shows only through its capture.
    virtual std::optional<FramePublicationOrigin> framePublicationOrigin(std::uint64_t serial) const = 0;

    // App-driven movement's causal frames: the frame a request asked for is
    // captured, then shown or kept under the movement's hold, or given back.
    virtual void publishAppDrivenMovementFrame(const AppDrivenMovementPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence)
        = 0;
    virtual bool pinAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
        const AppDrivenMovementPublicationProvenance& provenance, std::uint64_t publicationSerial)
        = 0;
    virtual bool retainAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
        const AppDrivenMovementPublicationProvenance& provenance, std::uint64_t publicationSerial)
        = 0;
    // Drops the request's awaited capture and any unaccepted publication of it.
    virtual void discardApplicationDrivenPublication(const PreviewOperationToken& request) = 0;

    // The engine framework's scrub cache; a miss, none or false wherever
    // the capability is off.
    virtual CachedScrubPreviewResult previewCachedScrubFrame(const FramePresentationHoldOwner& owner, double target,
        double frameInterval, double prefetchLead, std::optional<double> orderedFrom, bool allowsPartialCoverage,
        bool refresh)
        = 0;
    virtual void cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner) = 0;
    virtual void updateScrubDecodeTarget(const FramePresentationHoldOwner& owner, double runningTarget, double target,
        double displayed, double frameInterval, double pixelTolerance, bool allowsRestart)
        = 0;
    virtual void planScrubDecode(const FramePresentationHoldOwner& owner, double target, double displayed,
        double frameInterval, double pixelTolerance)
        = 0;
    virtual std::optional<double> consumeScrubDecodeKeyframe(const FramePresentationHoldOwner& owner, double target) = 0;
    virtual std::optional<ScrubGOPRetirement> consumeScrubGOPRetirement(const FramePresentationHoldOwner& owner,
        double target)
        = 0;
    virtual bool offerScrubRelease(const PositionOperationToken& token, double runningTarget, double target) = 0;
    virtual void clearScrubDecodeTarget(const FramePresentationHoldOwner& owner) = 0;
};

} // namespace orvan
