#pragma once

#include "Controls/Gestures/PlayerGestureCoordinator.hpp"
#include "Window/Controller/PlayerCoordinatorFactory.hpp"

namespace orvan::test {

// The window's coordinators with the real scroll gestures, which the
// stand-ins leave to the composition. A binary that uses it links
// orvan_gesture_coordinator.
inline PlayerCoordinatorFactory withGestures(PlayerCoordinatorFactory factory)
{
    factory.gestures = PlayerGestureCoordinator::make;
    return factory;
}

} // namespace orvan::test
