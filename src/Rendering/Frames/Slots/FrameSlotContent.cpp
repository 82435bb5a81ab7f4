/*
 * Answers questions about a slot's publication and guards the step into writing. While the slot is
 * vacant or being written, the getters return nothing and contains() is false for every serial, 0
 * included.
 */
#include "Rendering/Frames/Slots/FrameSlotContent.hpp"

namespace orvan {

std::optional<std::uint64_t> FrameSlotContent::serial() const
{
    if (const auto* published = publication())
        return published->serial;
    return std::nullopt;
}

std::optional<FramePublicationOrigin> FrameSlotContent::origin() const
{
    if (const auto* published = publication())
        return published->origin;
    return std::nullopt;
}

std::optional<FramePublicationUpdate> FrameSlotContent::update() const
{
    if (const auto* published = publication())
        return published->update;
    return std::nullopt;
}

bool FrameSlotContent::contains(std::uint64_t wanted) const
{
    const auto* published = publication();
    return published && published->serial == wanted;
}

bool FrameSlotContent::beginWriting()
{
    if (isWriting())
        return false;
    // Replaces the old publication at once, so its serial no longer matches during the render.
    value_ = Writing {};
    return true;
}

} // namespace orvan
