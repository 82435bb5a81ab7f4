#pragma once

#include <QSurfaceFormat>
#include <QWindow>

#include <functional>
#include <memory>
#include <utility>

class QOpenGLContext;

namespace orvan {

// A native child window that the video is drawn straight into: its default
// framebuffer is what the X server shows, so a draw there costs one pass
// over the view and a swap, where a widget's framebuffer is copied into the
// window by the toolkit's composition (the widget's texture and the
// window's widgets over it, each a pass over the whole window). It takes no
// input: the pointer goes through to the widgets behind it.
//
// Main thread.
class VideoSurfaceWindow final : public QWindow {
public:
    explicit VideoSurfaceWindow(const QSurfaceFormat& format);
    ~VideoSurfaceWindow() override;

    // Draws now, when the window can be drawn into: makes its context
    // current with the default framebuffer bound and the viewport set, runs
    // the draw, then swaps. False when nothing was drawn.
    bool present();
    // Makes the native window and its context before the first present,
    // and runs the draw into its back buffer once, unshown: the first draw
    // into a new context and framebuffer makes a software renderer build
    // its code for them, which would otherwise hold up the first picture
    // the surface shows.
    void prepare(const std::function<void(int width, int height)>& draw);
    // A present at the next update request.
    void schedulePresent();
    bool canPresent() const;
    // Whether the window shows a picture of its own: presented since it was
    // last exposed.
    bool hasPicture() const { return hasPicture_; }
    // No context could be made for it: the video stays in the widget.
    bool hasFailed() const { return contextFailed_; }
    // Current while present() runs the draw; none before the first present.
    QOpenGLContext* context() const { return context_.get(); }

    // The body of a present, with the context current (the window's pixel
    // size given), true when it drew: a present that draws nothing does not
    // swap, since the back buffer holds nothing to show after a swap. Then,
    // before the swap, what a reader of the drawn pixels needs (the back
    // buffer is still bound).
    std::function<bool(int width, int height)> onDraw;
    std::function<void(int width, int height)> onDrawn;
    std::function<void()> onSwapped;
    // The window was exposed (shown, or uncovered) and has no picture.
    std::function<void()> onExposed;
    // No context could be made for it (once).
    std::function<void()> onFailed;

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    bool makeCurrent();
    std::pair<int, int> pixelSize() const;

    std::unique_ptr<QOpenGLContext> context_;
    bool contextFailed_ = false;
    bool presentPending_ = false;
    bool hasPicture_ = false;
    bool presenting_ = false;
};

} // namespace orvan
