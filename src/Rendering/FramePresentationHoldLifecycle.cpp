/*
 * Tracks the single owner of a hold, where a media replacement outranks other owners: only another
 * media replacement can take over or release its hold, and a core change leaves it standing.
 */
#include "Rendering/FramePresentationHoldLifecycle.hpp"

namespace orvan {

bool FramePresentationHoldLifecycle::acquire(const FramePresentationHoldOwner& newOwner)
{
    if (owner && owner->isMediaReplacement() && !newOwner.isMediaReplacement())
        return false;
    owner = newOwner;
    return true;
}

bool FramePresentationHoldLifecycle::release(const std::optional<FramePresentationHoldOwner>& requester)
{
    if (owner && owner->isMediaReplacement() && !(requester && requester->isMediaReplacement()))
        return false;
    // Past the check above, a release without a requester succeeds even when nothing is held.
    if (!requester) {
        owner.reset();
        return true;
    }
    if (!owner || !(*owner == *requester))
        return false;
    owner.reset();
    return true;
}

void FramePresentationHoldLifecycle::rendererConfigurationChanged(bool coreChanged)
{
    if (coreChanged && owner && !owner->isMediaReplacement())
        owner.reset();
}

} // namespace orvan
