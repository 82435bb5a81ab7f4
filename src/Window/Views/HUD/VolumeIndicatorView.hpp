#pragma once

#include "Platform/Display/Link/DisplayLink.hpp"
#include "Window/Animation/FadingOpacity.hpp"
#include "Window/Views/HUD/HUDForegroundShadow.hpp"
#include "Window/Views/HUD/VolumeIndicatorGeometry.hpp"
#include "Window/Views/PlayerRootView.hpp"

#include <QWidget>

namespace orvan {

class Scheduler;

// The slim volume gauge with its percentage at the right edge of the video.
// It draws the volume and mute state it is given; whoever shows and hides
// it drives its opacity and its offset from the resting frame. It lets the
// mouse through and claims only the gauge and the label's text.
class VolumeIndicatorView final : public QWidget, public PointClaiming {
public:
    VolumeIndicatorView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent = nullptr);

    double volume() const { return presentation_.volume; }
    void setVolume(double volume);
    bool isMuted() const { return presentation_.isMuted; }
    void setMuted(bool muted);
    const VolumeIndicatorPresentation& presentation() const { return presentation_; }

    // Ends any slide or fade at the resting frame in the container; an
    // indicator that had faded out completely stays hidden, at alpha 1.
    void layout(const QRectF& container);
    // The resting frame in the parent's bounds (the current frame without a
    // parent).
    QRectF restingFrame() const;
    // The frame the indicator is drawn in: the resting frame moved by the
    // offset (a widget's geometry is whole pixels; the drawing is not).
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);

    FadingOpacity& opacity() { return opacity_; }
    const FadingOpacity& opacity() const { return opacity_; }
    // The horizontal offset from the resting frame, animated on the frame
    // clock; the frame follows it.
    void animateOffset(double to, double duration, AnimationCurve curve, std::function<void()> completion = {});
    void setOffset(double offset);
    double offset() const { return offset_.value(); }
    double presentationOffset() const { return offset_.presentationValue(); }
    void removeAnimations();

    bool claimsPoint(const QPoint& local) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followOffset();
    // Whether the point (in the drawing's own coordinates) is on the gauge
    // or the label's text.
    bool isContentHit(const QPointF& point) const;
    QRectF labelBox(double textWidth) const;

    VolumeIndicatorPresentation presentation_;
    QRectF frame_;
    QRectF restingFrame_;
    DisplayLink& frameClock_;
    FadingOpacity opacity_;
    Fader offset_;
    DisplayLinkSubscription offsetFrames_;
    HUDShadowedDrawing drawing_;
};

} // namespace orvan
