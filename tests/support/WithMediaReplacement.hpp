#pragma once

#include "Media/Opening/MediaReplacementCoordinator.hpp"
#include "Window/Controller/PlayerCoordinatorFactory.hpp"

namespace orvan::test {

// The window's coordinators with the real media replacement, which the
// stand-ins leave to the composition. A binary that uses it links
// orvan_media_replacement.
inline PlayerCoordinatorFactory withMediaReplacement(PlayerCoordinatorFactory factory)
{
    factory.mediaReplacement = MediaReplacementCoordinator::make;
    return factory;
}

} // namespace orvan::test
