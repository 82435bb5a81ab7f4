#pragma once

#include "Media/Persistence/SavedMediaState.hpp"

#include <optional>

namespace orvan {

// Saves the live player into the persistence store: the current file's
// resume state, the last session, the window frame and the volume.
class PlayerPersistenceCoordinating {
public:
    virtual ~PlayerPersistenceCoordinating() = default;

    // The current playback as a resume state; none without media.
    virtual std::optional<SavedMediaState> currentMediaState() const = 0;
    // A repeating save while the player lives.
    virtual void startCheckpointing() = 0;
    virtual void saveCurrentMediaState() = 0;
    virtual void saveLastSession() = 0;
    virtual void saveAll() = 0;
};

} // namespace orvan
