#pragma once

#include "Playback/Controller/TrackSelectionCoordinator.hpp"
#include "Window/Controller/PlayerCoordinatorFactory.hpp"

#include <memory>
#include <utility>

namespace orvan::test {

// The window's coordinators with the real track selection, which the
// stand-ins leave to the composition; its attach panel answers nothing
// unless a picker is given. A binary that uses it links orvan_track_selection.
inline PlayerCoordinatorFactory withTrackSelection(PlayerCoordinatorFactory factory, SubtitleFilePicker picker = {})
{
    factory.trackSelection = [picker = std::move(picker)](PlayerWindowController&, TrackSelectionConnections connections) {
        return std::make_unique<TrackSelectionCoordinator>(std::move(connections), picker);
    };
    return factory;
}

} // namespace orvan::test
