#pragma once

#include "Presentation/Projection/ProjectionCoordinator.hpp"
#include "Window/Controller/PlayerCoordinatorFactory.hpp"

namespace orvan::test {

// The window's coordinators with the real projection, which the stand-ins
// leave to the composition. A binary that uses it links orvan_projection.
inline PlayerCoordinatorFactory withProjection(PlayerCoordinatorFactory factory)
{
    factory.projection = ProjectionCoordinator::make;
    return factory;
}

} // namespace orvan::test
