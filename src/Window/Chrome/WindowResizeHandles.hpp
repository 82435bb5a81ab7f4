#pragma once

#include "Window/Chrome/WindowResizeRule.hpp"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

namespace orvan {

// The edges of the frameless player window: thin strips along its sides
// and squares at its corners that resize it by grabbing the pointer and
// setting the window's geometry, so the owner's rule (its aspect above all)
// holds at every step and the end of the resize is known. A window
// manager's own resize could do neither.
class WindowResizeHandles final {
public:
    static constexpr int edgeThickness = 6;
    static constexpr int cornerSize = 12;

    explicit WindowResizeHandles(QWidget& window);
    ~WindowResizeHandles();

    void setRule(const WindowResizeRule& rule) { rule_ = rule; }
    const WindowResizeRule& rule() const { return rule_; }
    // Hidden handles (a borderless window) resize nothing.
    void setVisible(bool visible);
    // Places the handles along the window's current edges, above its other
    // children.
    void layout();
    bool isLiveResizing() const { return liveResizing_; }

    // The first press on a handle, and its release.
    std::function<void()> onLiveResizeBegan;
    std::function<void()> onLiveResizeEnded;

    // The handle of an edge (for tests that drag it as a user would).
    QWidget& handle(ResizeEdge edge) const;

private:
    class Handle;
    friend class Handle;

    void begin(ResizeEdge edge, const QPointF& global);
    void drag(const QPointF& global);
    void end();

    QWidget& window_;
    WindowResizeRule rule_;
    std::array<QPointer<Handle>, 8> handles_ {};
    bool visible_ = true;
    bool liveResizing_ = false;
    ResizeEdge edge_ = ResizeEdge::right;
    QRect startFrame_;
    QPointF pressGlobal_;
};

} // namespace orvan
