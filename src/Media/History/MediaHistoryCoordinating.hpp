#pragma once

#include "Media/History/MediaChangeHistory.hpp"
#include "Media/History/MediaSnapshot.hpp"

namespace orvan {

// Undo and redo of the window's media changes. Main thread only.
class MediaHistoryCoordinating {
public:
    virtual ~MediaHistoryCoordinating() = default;

    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;

    // What is open now, as an undo step would restore it.
    virtual MediaSnapshot currentSnapshot() const = 0;
    // The entries themselves, which a committed open records into.
    virtual MediaChangeHistory& journal() = 0;
    // Drops the run of seeks still being gathered into one entry.
    virtual void clearSeekTransaction() = 0;
};

} // namespace orvan
