#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/ScrubberPlayheadView.hpp"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>

#include <cmath>

// The mouse on the strip: what a press means, the scrub by device pixel
// column, the playhead's hover and the pointer's reports.
namespace orvan {

namespace {

// Around the centre of the strip, where the glyph is.
constexpr double glyphZoneHalfWidth = 28;
constexpr double glyphZoneHalfHeight = 24;

void report(const std::function<void()>& callback)
{
    if (callback)
        callback();
}

// Where the pointer is in the widget, to a fraction of a point. Qt rounds an
// event's local and global positions to whole points, which on a display of
// pixel ratio 2 would skip every other device pixel column; its position in
// the window keeps the half point.
QPointF pointIn(const QWidget& widget, const QSinglePointEvent& event)
{
    return widget.mapFrom(widget.window(), event.scenePosition());
}

} // namespace

// MARK: - Hits

double ControlsView::columnAt(double x) const
{
    // Half away from zero, as the screen's columns are counted.
    return std::round(x * devicePixelRatioF());
}

double ControlsView::scrubPosition(double x) const
{
    return displayedPlaybackState_.duration * NonNumbers::clamped(x / NonNumbers::maximum(width(), 1), 0, 1);
}

bool ControlsView::isInGlyphZone(const QPointF& point) const
{
    const QPointF centre = QRectF(rect()).center();
    return std::abs(point.x() - centre.x()) <= glyphZoneHalfWidth
        && std::abs(point.y() - centre.y()) <= glyphZoneHalfHeight;
}

bool ControlsView::isDrawnTextHit(const ControlsTextLabel& label, double alpha, const QPointF& point) const
{
    if (label.isHidden || !(alpha > HUDFeedbackText::hittableAlpha))
        return false;
    return HUDFeedbackText::drawnTextContains(label.text, label.frame, point);
}

bool ControlsView::clickIsConsumed(const QPointF& point) const
{
    return isInGlyphZone(point) || isDrawnTextHit(elapsedLabel_, 1, point) || isDrawnTextHit(remainingLabel_, 1, point)
        || isDrawnTextHit(precisionLabel_, precisionOpacity(), point)
        || (isAdditionalDisplayHit && isAdditionalDisplayHit(point));
}

// MARK: - Press, drag and release

void ControlsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF point = pointIn(*this, *event);
    recordInput("timeline.mouseDown", point, true, std::nullopt);
    // The status line's text: no click on the video, but a drag there moves
    // the window, so the press goes on to the root view.
    if (isAdditionalDisplayHit && isAdditionalDisplayHit(point)) {
        event->ignore();
        return;
    }
    event->accept();
    // While the strip stays up only as the keyboard seek indicator, its
    // buttons are not there and every press scrubs.
    if (isVisuallyShown_) {
        if (isDrawnTextHit(remainingLabel_, 1, point)) {
            report(onToggleTotalTime);
            return;
        }
        if (isDrawnTextHit(elapsedLabel_, 1, point) || isDrawnTextHit(precisionLabel_, precisionOpacity(), point))
            return;
        if (isInGlyphZone(point)) {
            report(onTogglePlayback);
            return;
        }
    }
    const double duration = displayedPlaybackState_.duration;
    if (!(std::isfinite(duration) && duration > 0))
        return;
    const double column = columnAt(point.x());
    const double playheadColumn = columnAt(playheadCentre_.x());
    isDragging_ = true;
    lastScrubInputColumn_ = column;
    scrubOperationBegan_ = true;
    setPlayheadHovered(true);
    clearRequestedPositionPresentation(true);
    report(onScrubBegan);
    // A press on the playhead's own column grabs it where it stands.
    if (column == playheadColumn)
        return;
    const double position = scrubPosition(point.x());
    presentRequestedPosition(position);
    if (onScrubChanged)
        onScrubChanged(position, std::nullopt);
}

void ControlsView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton) {
        mouseMoved(pointIn(*this, *event));
        return;
    }
    // A press passed on to the root view goes on being its.
    if (!isDragging_) {
        event->ignore();
        return;
    }
    mouseDragged(pointIn(*this, *event));
}

void ControlsView::mouseDragged(const QPointF& point)
{
    recordInput("timeline.mouseDragged", point, false, std::nullopt);
    if (!lastScrubInputColumn_)
        return;
    // Motion within one device pixel changes nothing.
    const double column = columnAt(point.x());
    if (column == *lastScrubInputColumn_)
        return;
    const auto direction = column > *lastScrubInputColumn_ ? OrderedFramePresentation::Direction::forward
                                                           : OrderedFramePresentation::Direction::backward;
    lastScrubInputColumn_ = column;
    // From the pointer's own x, not the column's.
    const double position = scrubPosition(point.x());
    presentRequestedPosition(position);
    if (onScrubChanged)
        onScrubChanged(position, direction);
}

void ControlsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isDragging_) {
        event->ignore();
        return;
    }
    const QPointF point = pointIn(*this, *event);
    recordInput("timeline.mouseUp", point, false, requested_.position());
    isDragging_ = false;
    lastScrubInputColumn_.reset();
    if (scrubOperationBegan_) {
        scrubOperationBegan_ = false;
        // The target stays on screen until a playback state confirms it.
        if (onScrubEnded)
            onScrubEnded(requested_.position());
    } else {
        setPlayheadHovered(false);
    }
    refreshGlyph();
    updatePlayheadHover(point);
}

void ControlsView::recordInput(std::string_view name, const QPointF& point, bool withY,
    std::optional<double> requested) const
{
    PlaybackTrace::shared().record(PlaybackTraceCategory::input, name, [&] {
        PlaybackTraceEvent event { .position = displayedPlaybackState_.position, .requestedPosition = requested };
        event.payload = { { "x", point.x() } };
        if (withY)
            event.payload.emplace("y", point.y());
        return event;
    });
}

// MARK: - Hover

void ControlsView::mouseMoved(const QPointF& point)
{
    updatePlayheadHover(point);
    report(onMouseMovement);
}

void ControlsView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    updatePlayheadHover(pointIn(*this, *event));
    report(onPointerEntered);
}

void ControlsView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setPlayheadHovered(false);
    report(onPointerExited);
}

void ControlsView::updatePlayheadHover(const QPointF& point)
{
    // A scrub keeps the playhead hovered wherever the pointer goes.
    const double duration = displayedPlaybackState_.duration;
    setPlayheadHovered(isDragging_
        || (isVisuallyShown_ && duration > 0 && QRectF(rect()).contains(point) && !clickIsConsumed(point)));
}

void ControlsView::updatePlayheadHoverFromPointer()
{
    // The pointer may have come or gone without an event: the strip moved
    // under it, or the media or the labels changed.
    if (parentWidget())
        updatePlayheadHover(mapFromGlobal(QPointF(QCursor::pos())));
    else
        setPlayheadHovered(false);
}

void ControlsView::setPlayheadHovered(bool hovered)
{
    if (hovered == playheadIsHovered_)
        return;
    playheadIsHovered_ = hovered;
    if (playheadView_)
        playheadView_->setHovered(hovered);
}

} // namespace orvan
