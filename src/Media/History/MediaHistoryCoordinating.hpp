#pragma once

namespace orvan {

// Undo and redo of the window's media changes. Main thread only.
class MediaHistoryCoordinating {
public:
    virtual ~MediaHistoryCoordinating() = default;

    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

} // namespace orvan
