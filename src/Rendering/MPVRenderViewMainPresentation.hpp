/*
 * Adapts the main video view to the MainViewPresentation interface, so that its users need not
 * depend on the view class. Calls go in through the interface and out to the view by way of a
 * guarded pointer, the object's only state. Because of that pointer the adapter may outlive the
 * view.
 */
#pragma once

#include "Rendering/MPVRenderView.hpp"
#include "Rendering/MainViewPresentation.hpp"

#include <QPointer>

namespace orvan {

// The main video view as the playback's components reach it. Once the view
// is gone every call does nothing and answers what an empty pipeline would.
class MPVRenderViewMainPresentation final : public MainViewPresentation {
public:
    // Takes a reference, so the pointer starts out non-null and can become null only through the
    // view's destruction.
    explicit MPVRenderViewMainPresentation(MPVRenderView& view);

    FramePresentationTraceSnapshot traceSnapshot() const override;
    std::optional<FramePresentationHoldOwner> presentationHoldOwner() const override;
    FramePresentationHold holdPresentation(const FramePresentationHoldOwner& owner) override;
    std::optional<FramePresentationHold> holdSettledPausePresentation(const FramePresentationHoldOwner& owner,
        std::uint64_t expectedLatestSerial) override;
    void releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest) override;
    bool revealPresentation(const FramePresentationHoldOwner& owner, std::uint64_t publicationSerial) override;
    std::uint64_t establishMovementPublicationBaseline(const TransportOperationToken& token) override;
    void publishCurrentFrame(const PositionPublicationProvenance& provenance,
        const MPVDecoderFrameEvidence& evidence) override;
    bool acceptPositionPublication(const std::optional<FramePresentationHoldOwner>& owner,
        const PositionPublicationProvenance& provenance, std::uint64_t publicationSerial) override;
    void discardFramePublication(std::uint64_t serial, const MPVDecoderFrameEvidence& evidence) override;
    void discardPositionPublications(const PositionOperationToken& token) override;

private:
    // Non-owning, and cleared by Qt when the view is destroyed. Testing it and then calling
    // through it are two separate steps, so calls belong on the thread that destroys the view.
    QPointer<MPVRenderView> view_;
};

} // namespace orvan
