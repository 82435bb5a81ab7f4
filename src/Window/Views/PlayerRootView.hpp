#pragma once

#include "Window/Views/FileDragAcceptance.hpp"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;

namespace orvan {

class DragSessionTracker;
class FileDragOverlayView;
class WindowMover;

// A view that lets the mouse through but still owns some of its points (a
// line of text, a gauge): a press there is no click on the video.
class PointClaiming {
public:
    virtual ~PointClaiming() = default;
    virtual bool claimsPoint(const QPoint& local) const = 0;
};

// The root view of the player window: black where nothing covers it, and
// the one place where mouse input on the video is recognised. The video and
// the overlays above it let the mouse through; a child that takes the mouse
// (or claims the point) keeps its presses from being clicks on the video.
// Everything it recognises is reported through the callbacks below, which
// its owner installs; an unset callback drops the input.
//
// Clicks: a left press on a point no child claims is a click candidate; a
// release within the drag distance is a click (a double click when the
// press was the second of a double click). Moving further turns the press
// into a window drag, unless the window is borderless.
//
// File drags: the whole window is the drop target for files. The owner is
// asked once per drag whether it wants it (leaving and coming back is the
// same drag); its answer keeps the drag or refuses it, and its verdict may
// come then or later, through setFileDragAcceptance. While an accepted drag
// is over the window, an overlay tints all of it, title strip included.
class PlayerRootView final : public QWidget {
public:
    explicit PlayerRootView(QWidget* parent = nullptr);
    ~PlayerRootView() override;

    std::function<void()> onLayout;
    std::function<void()> onVideoClickPlayback;
    std::function<void()> onVideoDoubleClick;
    std::function<void()> onVideoDoubleClickAbandoned;
    std::function<void()> onToggleFullScreen;
    std::function<void()> onMouseMovement;
    // True when the scroll was used; otherwise it goes on to the parent.
    std::function<bool(QWheelEvent& event)> onScroll;
    std::function<void()> onPointerEntered;
    std::function<void()> onPointerExited;
    // The menu for a right click; none shows nothing.
    std::function<std::unique_ptr<QMenu>()> makeContextMenu;

    // File drags: the decision at a new drag's entry (the list form when
    // both are set), true to keep it; its end without a drop (also when a
    // new drag replaces it); the drop, whose answer is the drop's result
    // (the list form when both are set); and a drag over the window taken
    // (true) or gone out or finished (false).
    std::function<bool(const std::vector<std::filesystem::path>& urls)> onFilesDragEntered;
    std::function<bool(const std::filesystem::path& url)> onFileDragEntered;
    std::function<void()> onFileDragExited;
    std::function<bool(const std::vector<std::filesystem::path>& urls)> onFilesDropped;
    std::function<bool(const std::filesystem::path& url)> onFileDropped;
    std::function<void(bool isInside)> onFileDragStateChanged;

    FileDragAcceptance dragAcceptance() const { return dragAcceptance_; }
    void setFileDragAcceptance(FileDragAcceptance acceptance);
    // Shows the overlay while the drag is inside and accepted, else hides it.
    void updateFileDragOverlay();
    bool isFileDragOverlayVisible() const;
    bool isFileDragInside() const { return isFileDragInside_; }
    // The overlay once made; none before the first accepted drag.
    const FileDragOverlayView* fileDragOverlay() const;
    // Tells drags apart and notices their end elsewhere; one on the main
    // loop's timers and the X server's buttons is made on first use.
    void setDragSessionTracker(std::unique_ptr<DragSessionTracker> tracker);

    // The window's mover; none (or a disabled one) moves nothing.
    void setWindowMover(WindowMover* mover) { mover_ = mover; }
    // A press is held and it was the second of a double click.
    bool hasVideoDoubleClickCandidate() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The window around it takes the drags over the title strip too.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Candidate {
        QPointF pressGlobal;
        int clickCount = 1;
        // Only a press on a point of the video itself can become a click;
        // one passed up from a child only moves the window.
        bool recognisable = false;
    };

    void press(QMouseEvent* event, int clickCount);
    // The child that owns the point, or none when it is the video's.
    const QWidget* claimingChild(const QPoint& local) const;
    static void report(const std::function<void()>& callback);

    // The drag steps (PlayerRootViewDrag.cpp).
    void becomeDropTarget();
    bool handleDragEvent(QEvent* event);
    static std::vector<std::filesystem::path> fileURLs(const QMimeData* data);
    DragSessionTracker& dragSessions();
    bool draggingEntered(const std::vector<std::filesystem::path>& urls, std::uint64_t sequenceNumber);
    bool draggingUpdated() const { return dragAcceptance_ != FileDragAcceptance::rejected; }
    void draggingExited();
    bool performDragOperation(const std::vector<std::filesystem::path>& urls);
    // The drag ended; the owner hears of it when one was recorded and not dropped.
    void draggingEnded(bool wasRecorded);
    void finishDrag();
    void reportDragState(bool isInside);
    void hideFileDragOverlay();
    QWidget& overlayHost();

    std::optional<Candidate> candidate_;
    bool dragging_ = false;
    WindowMover* mover_ = nullptr;

    std::optional<std::filesystem::path> draggedURL_;
    // Every file of the drag as read at its entry.
    std::vector<std::filesystem::path> draggedURLs_;
    std::optional<std::uint64_t> dragSequenceNumber_;
    bool isFileDragInside_ = false;
    FileDragAcceptance dragAcceptance_ = FileDragAcceptance::rejected;
    bool didPerformDrop_ = false;
    // Owned by its host, which may be the window around this view.
    QPointer<FileDragOverlayView> fileDragOverlay_;
    std::unique_ptr<DragSessionTracker> dragSessions_;
};

} // namespace orvan
