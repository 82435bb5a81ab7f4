/*
 * Takes over the given coordinator, then builds the mode on a reference to it.
 */
#include "Presentation/Mode/PresentationModeCoordinator.hpp"

namespace orvan {

PresentationModeCoordinator::PresentationModeCoordinator(PlayerWindowController& player,
    std::unique_ptr<PlayerPresentationCoordinating> chrome)
    : chrome_(std::move(chrome))
    , mode_(player, *chrome_)
{
}

} // namespace orvan
