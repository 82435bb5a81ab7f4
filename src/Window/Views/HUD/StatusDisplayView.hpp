#pragma once

#include "Window/Animation/FadingOpacity.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"
#include "Window/Views/HUD/HUDForegroundShadow.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <QWidget>

#include <cstdint>
#include <optional>

namespace orvan {

class DisplayLink;
class Scheduler;

// The one-line status text at the left of the control strip: a lasting
// default text, or a temporary message (with an optional symbol) that fades
// out when it expires, the default text fading back in. It has the strip's
// frame and lets the mouse through; only its drawn text claims a point, so a
// click there is no click on the video (a drag there still moves the window).
class StatusDisplayView final : public QWidget, public PointClaiming {
public:
    StatusDisplayView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent = nullptr);

    std::optional<QString> defaultText() const { return defaultText_; }
    // Shown at once unless a temporary message is up; then it comes after it.
    void setDefaultText(std::optional<QString> text);

    void showTemporary(const QString& text, const std::optional<QString>& symbolName = std::nullopt);
    void expireTemporary();
    // Drops the message and the default text at once (media unloaded).
    void clearImmediately();

    // The label's plain text, none while the label is hidden; and its symbol.
    std::optional<QString> displayedText() const;
    std::optional<HUDSymbol> displayedSymbol() const;

    // The opacity of the whole view (the strip's backdrop alpha); it
    // multiplies the label's.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    // The label's frame and visibility follow the view's width.
    QRectF labelFrame() const;
    bool isLabelHidden() const;
    double labelAlpha() const { return labelOpacity_.value(); }
    double labelPresentationAlpha() const { return labelOpacity_.presentationValue(); }

    bool isContentHit(const QPointF& point) const;
    bool claimsPoint(const QPoint& local) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showInLabel(const HUDText& text);
    void showDefaultInLabel();
    double availableWidth() const;

    std::optional<QString> defaultText_;
    std::optional<HUDText> temporaryText_;
    HUDText label_;
    double opacity_ = 1;
    // The token of the latest change: a fade's completion acts only while
    // its own is still current.
    std::uint64_t transitionID_ = 0;
    FadingOpacity labelOpacity_;
    HUDShadowedDrawing drawing_;
};

} // namespace orvan
