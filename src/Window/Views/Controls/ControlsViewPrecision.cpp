/*
 * Changes to the label go into the PrecisionDisplay model first and then through
 * updatePrecisionDisplay, which asks the model for its text at the keyboard seek base position and
 * lays the labels out again. The counter precisionTransitionID_ ties a running fade to its
 * completion: cancelling or restarting a fade raises it, so a late completion finds another number
 * and does nothing. The model is emptied only once a fade has finished.
 */
#include "Policy/AppPolicy.hpp"
#include "Window/Views/Controls/ControlsView.hpp"
#include "Window/Views/Controls/ControlsViewParts.hpp"

// The precision label: speed, tracking rate or frame number, and its fade.
namespace orvan {

void ControlsView::cancelPrecisionFade()
{
    // Raised before the animation goes, so a completion that still runs no longer matches its
    // token.
    ++precisionTransitionID_;
    precisionAlpha_.removeAnimations();
    precisionAlpha_.setValue(1);
}

void ControlsView::showSpeed(double speed)
{
    cancelPrecisionFade();
    precision_.showSpeed(speed);
    updatePrecisionDisplay();
}

void ControlsView::showTracking(double rate)
{
    cancelPrecisionFade();
    precision_.showTracking(rate);
    updatePrecisionDisplay();
}

void ControlsView::clearTracking()
{
    precision_.clearTracking();
    updatePrecisionDisplay();
}

void ControlsView::showFrame(std::int64_t number)
{
    const bool estimates = AppPolicy::Experimental::estimateFrameNumber();
    if (estimates)
        cancelPrecisionFade();
    precision_.showFrame(number, estimates);
    updatePrecisionDisplay();
}

void ControlsView::followPlaybackFrame(std::optional<KeyboardNavigationDirection> direction)
{
    precision_.followPlaybackFrame(direction);
    updatePrecisionDisplay();
}

void ControlsView::setPrecisionContent(PrecisionContent content)
{
    precision_.setContent(content);
    updatePrecisionDisplay();
}

void ControlsView::expirePrecision()
{
    const std::uint64_t token = ++precisionTransitionID_;
    precisionAlpha_.removeAnimations();
    QPointer<ControlsView> self(this);
    // The QPointer turns null when the view is destroyed, so a completion that comes later touches
    // nothing.
    precisionAlpha_.animate(0, AppPolicy::Controls::disappearanceDuration(), AnimationCurve::easeInEaseOut,
        [self, token] {
            if (!self || self->precisionTransitionID_ != token)
                return;
            // A tracking rate outlives the fade and shows again.
            self->precision_.expire();
            self->updatePrecisionDisplay();
            // Full opacity returns only after the text was replaced, so the expired text does not
            // flash up again.
            self->precisionAlpha_.setValue(1);
            self->propagateOpacity();
        });
}

std::optional<QString> ControlsView::displayedPrecisionText() const
{
    if (precisionLabel_.isHidden)
        return std::nullopt;
    return precisionLabel_.text.text;
}

void ControlsView::refreshPrecisionText(double base)
{
    const auto refresh = precision_.refresh(displayedPlaybackState_, base,
        AppPolicy::Experimental::estimateFrameNumber());
    // Text and symbol are both compared: going from a tracking rate of 2 to -2 keeps the speed
    // text but changes the symbol, and so counts.
    if (refresh.text != precisionLabel_.text) {
        labelsView_->labelChanged(precisionLabel_.frame);
        precisionLabel_.text = refresh.text;
    }
    if (refresh.presentedFrameChanged && onPresentedFrameChanged)
        onPresentedFrameChanged();
}

void ControlsView::updatePrecisionDisplay()
{
    const double base = keyboardSeekBasePosition();
    refreshPrecisionText(base);
    // A hidden view still refreshes its text; only the layout is skipped.
    if (!isHiddenOrHasHiddenAncestor())
        layoutLabels(base);
}

} // namespace orvan
