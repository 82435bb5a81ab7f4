/*
 * Gives playback code a way to drive the main video view's frames through the MainViewPresentation
 * interface, without depending on the view class itself. Calls fall into captures, which are
 * published and then accepted, retained or discarded by provenance and serial, presentation holds,
 * which are keyed by an owner, and the scrub cache. The object keeps no presentation state of its
 * own: its one field is a weak pointer to the view, so it may outlive the view it was built for.
 */
#pragma once

#include "Playback/MainView/MainViewPresentation.hpp"
#include "Rendering/Views/MPVRenderView.hpp"

#include <QPointer>

namespace orvan {

// The main video view as the playback's components reach it. Once the view
// is gone every call does nothing and answers what an empty pipeline would.
class MPVRenderViewMainPresentation final : public MainViewPresentation {
public:
    // The reference means a view must exist at construction, though it need not last as long as
    // this object. No ownership is taken.
    explicit MPVRenderViewMainPresentation(MPVRenderView& view);

    FramePresentationTraceSnapshot traceSnapshot() const override;
    std::optional<FramePresentationHoldOwner> presentationHoldOwner() const override;
    FramePresentationHold holdPresentation(const FramePresentationHoldOwner& owner) override;
    // The owner is passed whole here, while the view's method of the same name takes a generation
    // and builds the settled pause owner itself. An empty result means no hold was taken, so the
    // caller has nothing to release.
    std::optional<FramePresentationHold> holdSettledPausePresentation(const FramePresentationHoldOwner& owner,
        std::uint64_t expectedLatestSerial) override;
    // Nothing is returned, unlike the view's own release, which answers whether a hold ended.
    // Callers on this side cannot branch on the outcome.
    void releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest) override;
    bool revealPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial) override;
    std::uint64_t establishMovementPublicationBaseline(const TransportOperationToken& token) override;
    // The capture reports no result here. Its outcome is settled by later calls that name the same
    // provenance together with a publication serial.
    void publishCurrentFrame(const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence) override;
    bool acceptPositionPublication(const std::optional<FramePresentationHoldOwner>& owner,
        const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial) override;
    void discardFramePublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence) override;
    void discardPositionPublications(const PositionOperationToken& token) override;
    // An empty retaining means the transfer names no publication to keep, which is different from
    // passing serial 0.
    bool transferPresentation(const FramePresentationHoldOwner& from, const FramePresentationHoldOwner& to,
        std::optional<std::uint64_t> retaining) override;
    bool pinPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial) override;
    bool retainPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial) override;
    bool retainPositionPublication(const FramePresentationHoldOwner& owner,
        const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial) override;
    void discardRetainedPresentation(const FramePresentationHoldOwner& owner) override;
    bool followHeldPictureRedraws(const FramePresentationHoldOwner& owner) override;
    // Serial and session may each be empty, and so may the answer: callers must check it before
    // using it as a time.
    std::optional<double> sampledPosition(std::optional<std::uint64_t> serial,
        const std::optional<MediaSessionID>& mediaSessionID) const override;
    std::optional<FramePublicationOrigin> framePublicationOrigin(std::uint64_t serial) const override;
    void publishAppDrivenMovementFrame(const AppDrivenMovementPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence) override;
    bool pinAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
        const AppDrivenMovementPublicationProvenance& provenance, std::uint64_t publicationSerial) override;
    bool retainAppDrivenMovementLease(const FramePresentationHoldOwner& owner,
        const AppDrivenMovementPublicationProvenance& provenance, std::uint64_t publicationSerial) override;
    void discardApplicationDrivenPublication(const PreviewOperationToken& request) override;
    CachedScrubPreviewResult previewCachedScrubFrame(const FramePresentationHoldOwner& owner, double target,
        double frameInterval, double prefetchLead, std::optional<double> orderedFrom, bool allowsPartialCoverage,
        bool refresh) override;
    void cancelCachedScrubPrefetch(const FramePresentationHoldOwner& owner) override;
    void updateScrubDecodeTarget(const FramePresentationHoldOwner& owner, double runningTarget, double target,
        double displayed, double frameInterval, double pixelTolerance, bool allowsRestart) override;
    void planScrubDecode(const FramePresentationHoldOwner& owner, double target, double displayed,
        double frameInterval, double pixelTolerance) override;
    // Not const, unlike the queries above: asking is itself an operation on the scrub state, so it
    // should not be repeated just to look.
    std::optional<double> consumeScrubDecodeKeyframe(const FramePresentationHoldOwner& owner, double target) override;
    std::optional<ScrubGOPRetirement> consumeScrubGOPRetirement(const FramePresentationHoldOwner& owner,
        double target) override;
    bool offerScrubRelease(const PositionOperationToken& token, double runningTarget, double target) override;
    void clearScrubDecodeTarget(const FramePresentationHoldOwner& owner) override;

private:
    // QPointer turns null by itself when the view is destroyed, so it must be tested before each
    // use. It does not keep the view alive, and a raw pointer here would dangle instead.
    QPointer<MPVRenderView> view_;
};

} // namespace orvan
