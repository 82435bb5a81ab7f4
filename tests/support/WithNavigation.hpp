#pragma once

#include "Controls/Navigation/PlayerNavigationCoordinator.hpp"
#include "Window/Controller/PlayerCoordinatorFactory.hpp"

namespace orvan::test {

// The window's coordinators with the real navigation, which the stand-ins
// leave to the composition. A binary that uses it links
// orvan_navigation_coordinator.
inline PlayerCoordinatorFactory withNavigation(PlayerCoordinatorFactory factory)
{
    factory.navigation = PlayerNavigationCoordinator::make;
    return factory;
}

} // namespace orvan::test
