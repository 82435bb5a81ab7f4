#pragma once

#include "Media/History/MediaHistoryCoordinating.hpp"

#include <memory>
#include <optional>

namespace orvan {

class PlayerWindowController;

// The window's one owner of the media change journal: it gathers the user's
// seeks into entries, snapshots what is open, and carries out Undo and Redo
// through the window's own open, close and seek paths. A media step moves
// the journal's index only once its open or close has finished, so a step
// that fails can be tried again. Main thread only; the window owns it.
class MediaHistoryCoordinator final : public MediaHistoryCoordinating {
public:
    explicit MediaHistoryCoordinator(PlayerWindowController& player);

    // The maker the window's coordinator factory holds.
    static std::unique_ptr<MediaHistoryCoordinating> make(PlayerWindowController& player);

    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;
    MediaSnapshot currentSnapshot() const override;
    MediaChangeHistory& journal() override { return journal_; }
    void clearSeekTransaction() override { seekTransaction_.reset(); }
    void beginSeek() override;
    void finishSeek(double position) override;

private:
    struct SeekTransaction {
        // Seconds of media time the interaction started from.
        double origin = 0;
        // Clock seconds.
        double beganAt = 0;
    };

    bool isAvailable(const MediaHistoryTarget& target) const;
    void step(const std::optional<MediaHistoryDestination>& destination);
    void applySeek(const std::filesystem::path& url, double position, MediaHistoryNavigation navigation);
    void apply(const MediaSnapshot& snapshot, MediaHistoryNavigation navigation);

    PlayerWindowController& player_;
    MediaChangeHistory journal_;
    std::optional<SeekTransaction> seekTransaction_;
};

} // namespace orvan
