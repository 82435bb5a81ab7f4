#pragma once

// The control strip's own painted layers, each filling the strip and
// letting the mouse through, stacked from back to front: the glyph, the
// timeline's highlight and progress line, then (above the time scale) the
// three labels. Each paints at the strip's opacity on screen.
#include "Window/Views/HUD/HUDForegroundShadow.hpp"

#include <QWidget>

#include <array>

namespace orvan {

class ControlsView;

// The play or pause glyph in the middle of the strip.
class ControlsArtworkView final : public QWidget {
public:
    explicit ControlsArtworkView(ControlsView& controls);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ControlsView& controls_;
    HUDShadowedDrawing drawing_;
};

// The played-part highlight, white from alpha 0 at its left to
// `controls.playedHighlightAlpha` at the playhead, and the progress line in
// the top pixel row, from 0 to `controls.progressLineAlpha`. Their alphas
// are read once, when the strip is made.
class ControlsTimelineView final : public QWidget {
public:
    explicit ControlsTimelineView(ControlsView& controls);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ControlsView& controls_;
    double highlightAlpha_;
    double lineAlpha_;
};

// The elapsed, precision and right-hand labels, with the HUD shadow.
class ControlsLabelsView final : public QWidget {
public:
    explicit ControlsLabelsView(ControlsView& controls);

    // Repaints what a label covers, shadow included.
    void labelChanged(const QRectF& frame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ControlsView& controls_;
    std::array<HUDShadowedDrawing, 3> drawings_;
};

} // namespace orvan
