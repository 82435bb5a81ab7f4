#pragma once

#include "Media/Persistence/PlayerPersistenceCoordinating.hpp"
#include "Platform/Threads/Scheduler.hpp"

#include <memory>
#include <optional>

namespace orvan {

class PlayerWindowController;

// Turns the live window into the store's records. A checkpoint every
// policy interval bounds what a crash can lose to one interval of position;
// the window and the media replacement save at their own moments between.
// Main thread only; the window owns it and outlives it.
class PlayerPersistenceCoordinator final : public PlayerPersistenceCoordinating {
public:
    explicit PlayerPersistenceCoordinator(PlayerWindowController& player);

    // The maker the window's coordinator factory holds.
    static std::unique_ptr<PlayerPersistenceCoordinating> make(PlayerWindowController& player);

    std::optional<SavedMediaState> currentMediaState() const override;
    void startCheckpointing() override;
    void saveCurrentMediaState() override;
    void saveLastSession() override;
    void saveAll() override;

private:
    PlayerWindowController& player_;
    std::optional<Timer> checkpointTimer_;
    // The save a checkpoint defers to a later turn; gone with the coordinator.
    Timer pendingCheckpoint_;
};

} // namespace orvan
