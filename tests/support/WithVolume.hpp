#pragma once

#include "Controls/Volume/VolumeCoordinator.hpp"
#include "Window/Controller/PlayerCoordinatorFactory.hpp"

namespace orvan::test {

// The window's coordinators with the real volume coordinator, which the
// stand-ins leave to the composition. A binary that uses it links
// orvan_volume_coordinator.
inline PlayerCoordinatorFactory withVolume(PlayerCoordinatorFactory factory)
{
    factory.volume = VolumeCoordinator::make;
    return factory;
}

} // namespace orvan::test
