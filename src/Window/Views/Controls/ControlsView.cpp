/*
 * Builds the control strip and keeps its picture in step with playback. On a display frame the
 * owner first updates the presentation; then one base position is read, and the timeline, the
 * labels and the opacity are laid out from it. These stages compare device pixels, texts or
 * opacity levels with what was last painted, so an unchanged frame costs little. Fades run on
 * Fader values, and their completions check a token so that the latest change wins. The playhead
 * dot is a sibling of the strip, so moves, parent changes and visibility are passed on to it by
 * hand.
 */
#include "Window/Views/Controls/ControlsView.hpp"

#include "Controls/TimeScale/TimeScaleView.hpp"
#include "Platform/Threads/Scheduler.hpp"
#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"
#include "Shared/OpacityLevel.hpp"
#include "Shared/TimeText.hpp"
#include "Window/Views/ChromeBackgroundViews.hpp"
#include "Window/Views/Controls/ControlsViewParts.hpp"
#include "Window/Views/ScrubberPlayheadView.hpp"

#include <QEvent>
#include <QWindow>

#include <cmath>

// The strip's structure, its layout pass on every display frame, its fades
// and the time scale's showing and hiding. The requested position, the
// playback state and the drawn playhead are in ControlsViewPlayhead.cpp.
namespace orvan {

namespace {

// In the strip's coordinates, y down: the labels' tops below its top edge.
constexpr double labelLeft = 10;
constexpr double elapsedTop = 10;
constexpr double remainingTop = 8;
constexpr double labelHeight = 20;
constexpr double precisionGap = 20;
// Half the width of the glyph zone in the middle, left free of the precision label.
constexpr double labelFreeGlyphHalfWidth = 15;

// Clamped before rounding because lround has no defined result beyond the range of long; a billion
// fits even a 32-bit long. At a ratio of 1.5, 100.4 points give 150.6 and so column 151.
long devicePixels(double points, double pixelRatio)
{
    return std::lround(NonNumbers::clamped(points * pixelRatio, -1e9, 1e9));
}

} // namespace

// Rounded up so that a frame of this width is not narrower than its text: 41.2 becomes 42.
double ControlsTextLabel::fittingWidth(const HUDText& text)
{
    return text.isEmpty() ? 0 : std::ceil(HUDFeedbackText::drawnWidth(text));
}

ControlsView::ControlsView(Scheduler& scheduler, DisplayLink& frameClock, QWidget* parent)
    : QWidget(parent)
    , scheduler_(scheduler)
    , stateReceivedAt_(scheduler.now())
    , precisionAlpha_(scheduler, 1)
    , alpha_(scheduler, 1)
    , timeScaleAlpha_(scheduler, 1)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Pointer movements without a button, for the playhead's hover.
    setMouseTracking(true);
    // Stacked from back to front in the order they are made.
    blurView_ = new ChromeBackgroundBlurView(this);
    // A child hidden explicitly stays hidden when its parent is shown, so an unused blur costs no
    // painting.
    blurView_->setVisible(blurView_->showsSystemBlur());
    artworkView_ = new ControlsArtworkView(*this);
    dynamicArtworkView_ = new ControlsTimelineView(*this);
    timeScaleView_ = new TimeScaleView(this);
    labelsView_ = new ControlsLabelsView(*this);
    elapsedLabel_.text = HUDFeedbackText::make(QString::fromStdString(TimeText::elapsed(0)));
    remainingLabel_.text = HUDFeedbackText::make(QString::fromStdString(TimeText::remaining(0, 0)));
    // Made without a parent and kept hidden until the strip has one.
    playheadView_ = new ScrubberPlayheadView(scheduler, frameClock);
    playheadView_->hide();
    adoptParent();
    // Subscribed last, since the callback uses the layers, labels and playhead made above.
    frames_ = frameClock.subscribe([this](double) { displayRefresh(); });
}

ControlsView::~ControlsView()
{
    // The frame callback holds a bare this, so it is stopped before anything it uses goes away.
    // The dot is a child of the strip's parent, not of the strip, so it needs a delete of its own;
    // if the parent has already deleted it, the pointer is null and the delete does nothing.
    frames_.cancel();
    delete playheadView_.data();
}

// Qt sends both events after the change, so parentWidget() and pos() already hold the new values
// here.
bool ControlsView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        adoptParent();
    else if (event->type() == QEvent::Move)
        placePlayhead();
    return handled;
}

// Runs once from the constructor and again on each parent change. Qt hides a widget when it is
// given a new parent, so the wanted visibility is taken from hidden_ and not from the widget's own
// flag.
void ControlsView::adoptParent()
{
    QWidget* parent = parentWidget();
    if (!parent) {
        // The dot is still a child of the former parent and would stay visible there without its
        // strip.
        if (playheadView_)
            playheadView_->hide();
        return;
    }
    // A child added to a parent on screen stays hidden until it is shown.
    setVisible(!hidden_);
    if (!playheadView_)
        return;
    // Only a real change of parent moves the dot; raising it then puts it above the strip among
    // the siblings.
    if (playheadView_->parentWidget() != parent) {
        playheadView_->setParent(parent);
        playheadView_->raise();
    }
    playheadView_->setVisible(!hidden_);
    placePlayhead();
}

// The dot's centre is in the parent's coordinates, so nothing is placed until strip and dot share
// a parent. With the strip at x 20, column 301 at a ratio of 2 is 150.5 points in, and the dot
// stands at 170.5.
void ControlsView::placePlayhead()
{
    // The dot stands on the device pixel the timeline ends on.
    if (playheadView_ && parentWidget() && playheadView_->parentWidget() == parentWidget())
        playheadView_->setCentreInParent(QPointF(pos())
            + QPointF(static_cast<double>(drawnTimeline_.x) / drawnTimeline_.pixelRatio, playheadCentre_.y()));
}

void ControlsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* layer : std::initializer_list<QWidget*> { blurView_, artworkView_, dynamicArtworkView_,
             timeScaleView_, labelsView_ })
        layer->setGeometry(rect());
    // The playhead's x is a share of the width, so the layout is redone at once and does not wait
    // for the next frame.
    updateDynamicPresentation();
}

// MARK: - The display frame

void ControlsView::displayRefresh()
{
    // The owner goes first, so the layout below reads the position for this frame and not for the
    // previous one.
    if (onDisplayRefresh)
        onDisplayRefresh();
    updateDynamicPresentation();
    reportBackdropAlpha(onScreenOpacity());
}

bool ControlsView::isHiddenOrHasHiddenAncestor() const
{
    if (hidden_)
        return true;
    // isHidden tells only whether that one widget was itself hidden, so the ancestors are asked
    // one by one. The walk ends at the window, whose own visibility does not count.
    for (const QWidget* ancestor = parentWidget(); ancestor && !ancestor->isWindow(); ancestor = ancestor->parentWidget())
        if (ancestor->isHidden())
            return true;
    return false;
}

double ControlsView::onScreenOpacity() const
{
    return isHiddenOrHasHiddenAncestor() ? 0 : NonNumbers::clamped(alpha_.presentationValue(), 0, 1);
}

void ControlsView::reportBackdropAlpha(double alpha)
{
    if (onBackdropAlphaChanged)
        onBackdropAlphaChanged(alpha);
}

void ControlsView::updateDynamicPresentation()
{
    // A hidden strip is not laid out at all. Showing it runs a full pass from updateVisibility, so
    // stale frames do not stay on screen.
    if (isHiddenOrHasHiddenAncestor()) {
        recordPlayheadPresentation(false);
        return;
    }
    const PlaybackState& state = displayedPlaybackState_;
    const double duration = state.duration;
    std::optional<std::int64_t> frameCount;
    if (AppPolicy::Controls::scaleShowsFrameMarks() && state.hasVideo())
        frameCount = state.estimatedFrameCount;
    timeScaleView_->update(duration, frameCount);

    // The timeline and the time labels share this one value, so they agree within a frame. The
    // precision text is refreshed before layoutLabels, which measures it to decide whether it
    // fits.
    const double base = keyboardSeekBasePosition();
    // An estimated frame number follows the playhead.
    if (isFrameNumberDisplayed() && !precision_.frameNumber())
        refreshPrecisionText(base);
    // Beyond the duration at the right edge; before the start, or not a
    // number at all, at the left.
    const double fraction = duration > 0 ? NonNumbers::clamped(base / duration, 0, 1) : 0;
    // Position 50 of 200 seconds on a strip 800 wide gives a fraction of 0.25 and x 200.
    layoutTimeline(fraction * width());
    layoutLabels(base);
    propagateOpacity();

    if (onPlayheadPresented)
        if (const auto sample = presentedPlayheadSample())
            onPlayheadPresented(*sample);
    recordPlayheadPresentation(true);
    // The dot can move under a pointer that rests, without any mouse event, so the hover is worked
    // out again here.
    updatePlayheadHoverFromPointer();
}

// Highlight and line trail back from the playhead and are cut at the left edge: with a falloff of
// 120 and x at 50, the highlight runs from 0 to 50.
void ControlsView::layoutTimeline(double x)
{
    const double height = this->height();
    const double highlight = NonNumbers::clamped(AppPolicy::Controls::playedHighlightFalloff(), 0, x);
    const double line = NonNumbers::clamped(AppPolicy::Controls::progressLineFalloff(), 0, x);
    playedHighlightFrame_ = QRectF(x - highlight, 0, highlight, height);
    progressLineFrame_ = QRectF(x - line, 0, line, 1);
    playheadCentre_ = QPointF(x, 0.5);

    const double ratio = devicePixelRatioF();
    // The ratio takes part in the comparison, so a change of screen scale repaints even where the
    // rounded columns happen to match.
    const DrawnTimeline drawn { devicePixels(x, ratio), devicePixels(highlight, ratio), devicePixels(line, ratio),
        this->height(), ratio };
    if (drawn != drawnTimeline_) {
        drawnTimeline_ = drawn;
        dynamicArtworkView_->update();
    }
    // Also after a move of the strip, which a hidden window reports only
    // once it is shown; the dot itself repaints only when it moves.
    placePlayhead();
}

// Turns device pixels back into points: column 301 with a highlight of 100 at a ratio of 2 starts
// at 100.5 and is 50 wide. The height is -1 before the first pass, which becomes an empty frame.
QRectF ControlsView::drawnHighlightFrame() const
{
    const auto& drawn = drawnTimeline_;
    return QRectF(static_cast<double>(drawn.x - drawn.highlight) / drawn.pixelRatio, 0,
        static_cast<double>(drawn.highlight) / drawn.pixelRatio, std::max(drawn.height, 0));
}

QRectF ControlsView::drawnProgressLineFrame() const
{
    const auto& drawn = drawnTimeline_;
    return QRectF(static_cast<double>(drawn.x - drawn.line) / drawn.pixelRatio, 0,
        static_cast<double>(drawn.line) / drawn.pixelRatio, 1);
}

void ControlsView::layoutLabels(double base)
{
    const double duration = displayedPlaybackState_.duration;
    // A null text leaves the label's text as it is and changes only its place and visibility; the
    // precision label uses this, its text being set elsewhere.
    const auto place = [this](ControlsTextLabel& label, const QRectF& frame, bool hidden, const HUDText* text) {
        const bool textChanged = text && label.text != *text;
        if (!textChanged && label.frame == frame && label.isHidden == hidden)
            return;
        // Reported once with the old frame and once with the new, since the text has to vanish
        // from one area and appear in the other.
        labelsView_->labelChanged(label.frame);
        if (textChanged)
            label.text = *text;
        label.frame = frame;
        label.isHidden = hidden;
        labelsView_->labelChanged(label.frame);
    };
    const HUDText elapsed = HUDFeedbackText::make(QString::fromStdString(TimeText::elapsed(base)));
    const HUDText right = HUDFeedbackText::make(QString::fromStdString(
        showsTotalTime_ ? TimeText::total(duration) : TimeText::remaining(base, duration)));
    const double width = this->width();

    place(elapsedLabel_, QRectF(labelLeft, elapsedTop, ControlsTextLabel::fittingWidth(elapsed), labelHeight),
        false, &elapsed);
    // Read after the elapsed label is placed, because the precision label starts where that one
    // ends.
    const double elapsedEnd = elapsedLabel_.frame.right();
    // With a width of 800, an elapsed text 40 wide and a spacing of 10, the room is 400 - 15 - 10
    // - 70 = 305. A narrow strip gives 0 and not a negative width.
    const double room = NonNumbers::maximum(0,
        width / 2 - labelFreeGlyphHalfWidth - AppPolicy::Controls::feedbackPlayButtonSpacing() - (elapsedEnd + precisionGap));
    // A text that does not fit is hidden whole, never cut.
    place(precisionLabel_, QRectF(elapsedEnd + precisionGap, elapsedTop, room, labelHeight),
        precisionLabel_.text.isEmpty() || !(precisionLabel_.fittingWidth() <= room), nullptr);
    // Aligned to the right, so a change in the text's width moves its left edge only: 46 wide on a
    // strip of 800 starts at 744.
    const double rightWidth = ControlsTextLabel::fittingWidth(right);
    place(remainingLabel_, QRectF(width - rightWidth - labelLeft, remainingTop, rightWidth, labelHeight), false,
        &right);
}

void ControlsView::propagateOpacity()
{
    const double opacity = onScreenOpacity();
    const int level = OpacityLevel::of(opacity);
    // Comparing levels and not raw opacities skips the repaint when a fade has moved too little to
    // reach another level.
    if (level != paintedOpacityLevel_) {
        paintedOpacityLevel_ = level;
        // Repaints every layer of the strip at once.
        update();
    }
    const int precisionLevel = OpacityLevel::of(precisionOpacity());
    if (precisionLevel != paintedPrecisionLevel_) {
        paintedPrecisionLevel_ = precisionLevel;
        labelsView_->labelChanged(precisionLabel_.frame);
    }
    blurView_->setOpacity(opacity);
    // The time scale fades within the strip's own fade, so the two multiply: half of a half shows
    // at 0.25.
    timeScaleView_->setOpacity(opacity * NonNumbers::clamped(timeScaleAlpha_.presentationValue(), 0, 1));
    if (playheadView_)
        playheadView_->setOpacity(opacity);
}

// MARK: - Visibility

void ControlsView::setVisuallyShown(bool shown)
{
    // A repeated request must stop here, or each one would start the fade-out over again.
    if (shown == isVisuallyShown_)
        return;
    isVisuallyShown_ = shown;
    updateVisibility();
}

void ControlsView::setKeyboardSeekIndicatorShown(bool shown)
{
    if (shown == isKeyboardSeekIndicatorShown_)
        return;
    isKeyboardSeekIndicatorShown_ = shown;
    updateVisibility();
}

// The wish is stored even without a parent, and adoptParent carries it out later. Showing a widget
// that has no parent would open it as a window of its own.
void ControlsView::applyHidden(bool hidden)
{
    hidden_ = hidden;
    if (!parentWidget())
        return;
    setVisible(!hidden);
    if (playheadView_)
        playheadView_->setVisible(!hidden);
}

void ControlsView::updateVisibility()
{
    // Raised before the running fade is removed, so a completion that still arrives from it
    // already finds another number.
    const std::uint64_t token = ++visibilityAnimationID_;
    alpha_.removeAnimations();
    const bool shown = isVisuallyShown_ || isKeyboardSeekIndicatorShown_;
    // The hover ends when the fade-out starts, not when the strip is gone.
    if (!shown)
        setPlayheadHovered(false);
    if (shown) {
        applyHidden(false);
        alpha_.setValue(1);
        reportBackdropAlpha(1);
    } else if (!parentWidget()) {
        // Without a parent there is nothing to see fade, so the end state is set directly.
        alpha_.setValue(0);
        applyHidden(true);
        reportBackdropAlpha(0);
        return;
    } else {
        // Becomes null when the strip is deleted, so a late completion does not touch freed
        // memory.
        QPointer<ControlsView> self(this);
        alpha_.animate(0, AppPolicy::Controls::disappearanceDuration(), AnimationCurve::easeInEaseOut, [self, token] {
            if (!self || self->visibilityAnimationID_ != token || self->isVisuallyShown_
                || self->isKeyboardSeekIndicatorShown_)
                return;
            // Hidden only at the end of the fade; until then hidden_ is false and the strip keeps
            // following playback.
            self->applyHidden(true);
            self->reportBackdropAlpha(0);
        });
    }
    artworkView_->update();
    updateDynamicPresentation();
}

void ControlsView::setShowsTotalTime(bool shows)
{
    showsTotalTime_ = shows;
    updateDynamicPresentation();
}

void ControlsView::setUserFacingPlaybackState(UserFacingPlaybackState state)
{
    if (state == userFacingPlaybackState_)
        return;
    userFacingPlaybackState_ = state;
    refreshGlyph();
}

bool ControlsView::isPlayPauseButtonShowingPause() const
{
    // Without a file the play glyph shows, whatever the playback state says.
    return displayedPlaybackState_.url && userFacingPlaybackState_ != UserFacingPlaybackState::paused;
}

void ControlsView::refreshGlyph()
{
    // The glyph repaints only when it changes: every repaint over the video
    // recomposes the window.
    const bool pause = isPlayPauseButtonShowingPause();
    if (pause == showedPause_)
        return;
    showedPause_ = pause;
    artworkView_->update();
}

// MARK: - Time scale

void ControlsView::setTimeScaleShown(bool shown, bool animated)
{
    showsTimeScale_ = shown;
    const std::uint64_t token = ++timeScaleAnimationID_;
    timeScaleAlpha_.removeAnimations();
    const double duration = AppPolicy::Controls::disappearanceDuration();
    if (shown) {
        // Shown before the fade-in starts, since an earlier fade-out may have hidden the view and
        // its opacity alone would not bring it back.
        timeScaleView_->show();
        if (animated)
            timeScaleAlpha_.animate(1, duration, AnimationCurve::easeInEaseOut);
        else
            timeScaleAlpha_.setValue(1);
    } else if (animated) {
        QPointer<ControlsView> self(this);
        timeScaleAlpha_.animate(0, duration, AnimationCurve::easeInEaseOut, [self, token] {
            // The view stays visible while it fades and is hidden only if no later call has asked
            // for it again.
            if (self && self->timeScaleAnimationID_ == token && !self->showsTimeScale_)
                self->timeScaleView_->hide();
        });
    } else {
        timeScaleAlpha_.setValue(0);
        timeScaleView_->hide();
    }
    // Applies a value set without animation at once, without waiting for the next display frame.
    propagateOpacity();
}

} // namespace orvan
