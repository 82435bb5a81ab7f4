#pragma once

#include "Rendering/FramePresentationHold.hpp"
#include "Rendering/FramePresentationHoldOwner.hpp"

#include <cstdint>
#include <optional>

namespace orvan {

// What a settling pause needs of the main video view and its frame
// pipeline. Every call that changes what must be shown also redisplays the
// view and its projection.
class StablePausePresentation {
public:
    virtual ~StablePausePresentation() = default;

    // The newest publication serial, read under the pipeline's lock.
    virtual std::uint64_t latestPublicationSerial() const = 0;
    virtual std::optional<FramePresentationHoldOwner> presentationHoldOwner() const = 0;
    // Granted only while nothing is held and the expected serial is both the
    // newest publication and the one drawn on the main surface.
    virtual std::optional<FramePresentationHold> holdSettledPausePresentation(const FramePresentationHoldOwner& owner,
        std::uint64_t expectedLatestSerial)
        = 0;
    virtual FramePresentationHold holdPresentation(const FramePresentationHoldOwner& owner) = 0;
    // Any owner's hold when none is given.
    virtual void releaseFramePresentation(const std::optional<FramePresentationHoldOwner>& owner, bool showLatest) = 0;
};

} // namespace orvan
