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
    // A seek made by the user opens a transaction (one for a whole run of
    // key presses or a scrub) and finishes it where the seek ended.
    virtual void beginSeek() = 0;
    virtual void finishSeek(double position) = 0;
};

} // namespace orvan
