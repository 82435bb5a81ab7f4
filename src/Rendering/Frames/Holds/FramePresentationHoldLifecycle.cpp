/*
 * Decides who may take, end or alter the hold on the picture. Refused calls return false and leave
 * the state as it was.
 */
#include "Rendering/Frames/Holds/FramePresentationHoldLifecycle.hpp"

namespace orvan {

bool FramePresentationHoldLifecycle::acquire(const FramePresentationHoldOwner& newOwner)
{
    if (owner && owner->isMediaReplacement() && !newOwner.isMediaReplacement())
        return false;
    owner = newOwner;
    // Even the same owner taking the hold again must ask anew to follow redraws.
    followsRedraws = false;
    return true;
}

bool FramePresentationHoldLifecycle::release(const std::optional<FramePresentationHoldOwner>& requester)
{
    // An absent requester counts as a different owner here, so it cannot end a media-replacement
    // hold.
    if (owner && owner->isMediaReplacement() && !(requester && requester->isMediaReplacement()))
        return false;
    if (requester && !isHeldBy(*requester))
        return false;
    reset();
    return true;
}

bool FramePresentationHoldLifecycle::followRedraws(const FramePresentationHoldOwner& requester)
{
    if (!isHeldBy(requester))
        return false;
    followsRedraws = true;
    return true;
}

void FramePresentationHoldLifecycle::rendererConfigurationChanged(bool coreChanged)
{
    if (coreChanged && owner && !owner->isMediaReplacement())
        reset();
}

} // namespace orvan
