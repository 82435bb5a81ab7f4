/*
 * Lays eight invisible child widgets along the window's edges and corners and turns a left drag on
 * one into a new window geometry. A handle forwards its press, moves and release to begin, drag
 * and end, which share liveResizing_, the edge, the starting frame and the press position. The
 * began and ended callbacks bracket a resize, and drag and end do nothing outside one.
 */
#include "Window/Chrome/WindowResizeHandles.hpp"

#include "Shared/VideoOverlayMarking.hpp"

#include <QMouseEvent>

namespace orvan {

namespace {

// The constructor makes one handle for each entry, so an edge left out here could not be dragged.
constexpr std::array<ResizeEdge, 8> edges {
    ResizeEdge::left,
    ResizeEdge::right,
    ResizeEdge::top,
    ResizeEdge::bottom,
    ResizeEdge::topLeft,
    ResizeEdge::topRight,
    ResizeEdge::bottomLeft,
    ResizeEdge::bottomRight,
};

Qt::CursorShape cursorFor(ResizeEdge edge)
{
    switch (edge) {
    case ResizeEdge::left:
    case ResizeEdge::right:
        return Qt::SizeHorCursor;
    case ResizeEdge::top:
    case ResizeEdge::bottom:
        return Qt::SizeVerCursor;
    // Opposite corners lie on the same diagonal and share a cursor.
    case ResizeEdge::topLeft:
    case ResizeEdge::bottomRight:
        return Qt::SizeFDiagCursor;
    case ResizeEdge::topRight:
    case ResizeEdge::bottomLeft:
        return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

// Where the handle of an edge lies in a window of the given size: sides
// between the corners, corners as squares.
QRect placement(ResizeEdge edge, const QSize& size)
{
    // If the thickness were 4 and the corner 10, a window of 200 by 100 would have its right
    // handle at (196, 10), 4 wide and 80 high, between two 10-pixel corners.
    const int e = WindowResizeHandles::edgeThickness;
    const int c = WindowResizeHandles::cornerSize;
    const int w = size.width();
    const int h = size.height();
    switch (edge) {
    case ResizeEdge::left:
        return { 0, c, e, h - 2 * c };
    case ResizeEdge::right:
        return { w - e, c, e, h - 2 * c };
    case ResizeEdge::top:
        return { c, 0, w - 2 * c, e };
    case ResizeEdge::bottom:
        return { c, h - e, w - 2 * c, e };
    case ResizeEdge::topLeft:
        return { 0, 0, c, c };
    case ResizeEdge::topRight:
        return { w - c, 0, c, c };
    case ResizeEdge::bottomLeft:
        return { 0, h - c, c, c };
    case ResizeEdge::bottomRight:
        return { w - c, h - c, c, c };
    }
    return {};
}

} // namespace

// An invisible strip that takes the pointer over one edge.
class WindowResizeHandles::Handle final : public QWidget {
public:
    Handle(WindowResizeHandles& owner, ResizeEdge edge)
        : QWidget(&owner.window_)
        , owner_(owner)
        , edge_(edge)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setDrawsNothingOverVideo(*this, true);
        setCursor(cursorFor(edge));
    }

    ResizeEdge edge() const { return edge_; }

protected:
    void paintEvent(QPaintEvent*) override { }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return event->ignore();
        owner_.begin(edge_, event->globalPosition());
    }
    // Mouse tracking is off by default, so moves arrive only while a button is held.
    void mouseMoveEvent(QMouseEvent* event) override { owner_.drag(event->globalPosition()); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            owner_.end();
    }

private:
    WindowResizeHandles& owner_;
    ResizeEdge edge_;
};

WindowResizeHandles::WindowResizeHandles(QWidget& window)
    : window_(window)
{
    for (std::size_t index = 0; index < edges.size(); ++index)
        handles_[index] = new Handle(*this, edges[index]);
    layout();
}

// The handles are the window's children and go with it.
WindowResizeHandles::~WindowResizeHandles() = default;

QWidget& WindowResizeHandles::handle(ResizeEdge edge) const
{
    for (const auto& each : handles_) {
        if (each && each->edge() == edge)
            return *each;
    }
    // A reference has to name some widget, so the window itself stands for an edge without a
    // handle.
    return window_;
}

void WindowResizeHandles::setVisible(bool visible)
{
    visible_ = visible;
    // A resize in progress is ended first, so its ended callback still runs although the hidden
    // handle may get no release.
    if (!visible)
        end();
    layout();
}

void WindowResizeHandles::layout()
{
    for (const auto& each : handles_) {
        if (!each)
            continue;
        // Computed from the window's current size, so this has to run again after every resize.
        each->setGeometry(placement(each->edge(), window_.size()));
        each->setVisible(visible_);
        each->raise();
    }
}

void WindowResizeHandles::begin(ResizeEdge edge, const QPointF& global)
{
    // A disabled rule leaves liveResizing_ false, so the moves and the release that follow this
    // press have no effect.
    if (liveResizing_ || !rule_.enabled)
        return;
    liveResizing_ = true;
    edge_ = edge;
    // The frame and the press are fixed for the whole drag. Each move is applied to them and not
    // to the last frame, so steps do not accumulate and dragging back to the press restores the
    // starting travel of zero.
    startFrame_ = window_.geometry();
    pressGlobal_ = global;
    if (onLiveResizeBegan)
        onLiveResizeBegan();
}

void WindowResizeHandles::drag(const QPointF& global)
{
    if (!liveResizing_)
        return;
    const QRect frame = WindowResizeRules::resized(rule_, startFrame_, edge_, global - pressGlobal_);
    // An unchanged frame is not set again.
    if (frame != window_.geometry())
        window_.setGeometry(frame);
}

void WindowResizeHandles::end()
{
    if (!liveResizing_)
        return;
    // Cleared before the callback, so hiding the handles from inside it does not report the end
    // twice.
    liveResizing_ = false;
    if (onLiveResizeEnded)
        onLiveResizeEnded();
}

} // namespace orvan
