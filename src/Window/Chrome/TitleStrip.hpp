#pragma once

#include "Window/Views/HUD/HUDForegroundShadow.hpp"

#include <QAbstractButton>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace orvan {

class WindowMover;

// One of the strip's three window buttons.
class TitleStripButton final : public QAbstractButton {
public:
    enum class Kind { minimise,
        zoom,
        close };

    TitleStripButton(Kind kind, QWidget* parent);
    Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind kind_;
};

// The frameless window's own title bar, laid over the top of the video: the
// window's title centred in white with the heads-up shadow (shortened in
// the middle when it does not fit), and minimise, zoom and close at the
// right. The left end holds the menu bar. Dragging the strip
// moves the window; a double click on it, like the zoom button, asks the
// owner to zoom (the player's own full screen), and only while zooming is
// enabled.
class TitleStrip final : public QWidget {
public:
    static constexpr int stripHeight = 28;
    static constexpr int buttonSize = 28;

    TitleStrip(QWidget& window, WindowMover& mover);

    std::function<void()> onZoomRequested;

    void setZoomEnabled(bool enabled);
    bool isZoomEnabled() const;

    // Puts the menu bar at the left end of the strip (the strip takes it
    // over); the title keeps clear of it, centred on the window while it
    // fits.
    void setMenuBar(QWidget* menuBar);
    QWidget* menuBar() const { return menuBar_; }

    TitleStripButton& minimiseButton() const { return *minimise_; }
    TitleStripButton& zoomButton() const { return *zoom_; }
    TitleStripButton& closeButton() const { return *close_; }
    // The title as drawn, and where.
    QString displayedTitle() const;
    QRect titleRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void requestZoom();
    void layoutButtons();
    // The width the menu bar takes at the left, 0 without one.
    int menuBarWidth() const;

    QWidget& window_;
    WindowMover& mover_;
    TitleStripButton* minimise_;
    TitleStripButton* zoom_;
    TitleStripButton* close_;
    QWidget* menuBar_ = nullptr;
    std::optional<QPointF> pressGlobal_;
    HUDShadowedDrawing titleDrawing_;
    bool dragging_ = false;
};

} // namespace orvan
