// The volume indicators' content and their slides in and out.
#include "Controls/Volume/VolumeCoordinator.hpp"

#include "Policy/AppPolicy.hpp"
#include "Window/Views/HUD/VolumeIndicatorView.hpp"

namespace orvan {

namespace {

double slideDuration() { return AppPolicy::Controls::disappearanceDuration(); }

// The distance from rest, which is offset 0: where a slide in starts, or where a slide out ends.
// The policy's translation switch goes to the plan, which settles the distance.
double slideOffset(bool appearing)
{
    const bool translates = AppPolicy::Volume::Indicator::animatesTranslation();
    return appearing ? VolumeIndicatorTransitionPlan::appearanceStart(translates).xOffset
                     : VolumeIndicatorTransitionPlan::dismissalTarget(translates).xOffset;
}

// Where a view rests: at the geometry's frame in its container's bounds,
// or where it is without a container.
void putAtRest(VolumeIndicatorView& view)
{
    // Laying out in the container's own bounds gives restingFrame() a current target before a
    // slide is measured from it.
    if (const QWidget* container = view.parentWidget())
        view.layout(QRectF(container->rect()));
    else
        view.removeAnimations();
}

} // namespace

std::vector<VolumeIndicatorView*> VolumeCoordinator::shownIndicators() const
{
    // The main view comes first; hideIndicatorAnimated relies on this when it hangs its completion
    // on the front view.
    std::vector<VolumeIndicatorView*> views { mainIndicator_.data() };
    if (projectionIsActive() && projectionIndicator_)
        views.push_back(projectionIndicator_.data());
    return views;
}

// With no query set, the projection counts as not running.
bool VolumeCoordinator::projectionIsActive() const { return projectionIsActive_ && projectionIsActive_(); }

void VolumeCoordinator::updateIndicators(double volume, std::optional<bool> muted)
{
    const auto state = currentState();
    // Without a playback or a URL, and while the media changes, the indicators keep the content
    // they last had.
    if (!state || !state->url || connections_.mediaIsTransitioning())
        return;
    // The caller's mute state wins, then the gesture's, then the keyboard's, and the playback's
    // comes last. If the playback still says muted while a held key has set its presentation to
    // false, the view shows unmuted.
    bool shownMute = state->isMuted;
    if (muted)
        shownMute = *muted;
    else if (gestureMutedPresentation_)
        shownMute = *gestureMutedPresentation_;
    else if (keyboardMutedPresentation_)
        shownMute = *keyboardMutedPresentation_;
    for (VolumeIndicatorView* view : shownIndicators()) {
        view->setVolume(volume);
        view->setMuted(shownMute);
    }
}

void VolumeCoordinator::showIndicator()
{
    if (!hasMedia() || !connections_.allowsIndicatorPresentation())
        return;
    // Both must go before the views are touched: a pending hide would slide the indicator out
    // again, and the completion of a running slide out would hide the view just shown. The new ID
    // makes that completion stale.
    indicatorHideTimer_.cancel();
    ++indicatorAnimationID_;
    const double offset = slideOffset(true);
    bool anyNeedsAnimation = false;
    const auto views = shownIndicators();
    for (VolumeIndicatorView* view : views) {
        // What the last frame of a running slide put on screen.
        const bool wasHidden = view->isHidden();
        // Frame and opacity are read before putAtRest, which moves the view and would lose the
        // point the slide had reached.
        const QRectF presentedFrame = view->frame();
        const double presentedOpacity = view->opacity().presentationValue();
        putAtRest(*view);
        const QRectF target = view->restingFrame();
        double startOffset = 0;
        double startOpacity = 1;
        if (wasHidden) {
            startOffset = offset;
            startOpacity = 0;
            anyNeedsAnimation = true;
        } else if (presentedOpacity < 1) {
            // A slide out is under way: the slide in goes on from where it is.
            startOffset = presentedFrame.x() - target.x();
            // With x at 912, a target of 900 and opacity 0.4, the slide starts 12 from rest at
            // 0.4, so nothing jumps. A slide in interrupted by another change continues the same
            // way.
            startOpacity = presentedOpacity;
            anyNeedsAnimation = true;
        }
        view->setOffset(startOffset);
        view->opacity().setValue(startOpacity);
        view->show();
    }
    // Views already visible at full opacity were put at rest above, so a repeated change starts no
    // new slide.
    if (!anyNeedsAnimation)
        return;
    const double duration = slideDuration();
    const AnimationCurve curve = curveOf(VolumeIndicatorTransitionTiming::easeOut);
    // One view in need animates them all; a view already at offset 0 and opacity 1 just runs to
    // the values it has.
    for (VolumeIndicatorView* view : views) {
        view->animateOffset(0, duration, curve);
        view->opacity().animate(1, duration, curve);
    }
}

void VolumeCoordinator::hideIndicatorAnimated()
{
    const std::uint64_t id = ++indicatorAnimationID_;
    const double offset = slideOffset(false);
    const double duration = slideDuration();
    const AnimationCurve curve = curveOf(VolumeIndicatorTransitionTiming::easeIn);
    const auto views = shownIndicators();
    // One completion for the whole slide, and only while it is the latest.
    auto completion = [lifetime = std::weak_ptr<VolumeCoordinator*>(lifetime_), id] {
        const auto alive = lifetime.lock();
        if (!alive)
            return;
        VolumeCoordinator& self = **alive;
        if (self.indicatorAnimationID_ != id)
            return;
        for (VolumeIndicatorView* view : self.shownIndicators()) {
            // Hiding comes before the reset, so the view is not seen jumping back to rest at full
            // opacity.
            view->hide();
            view->setOffset(0);
            view->opacity().setValue(1);
        }
    };
    for (VolumeIndicatorView* view : views) {
        view->animateOffset(offset, duration, curve);
        // Just the front view carries the completion, so two sliding views do not run it twice.
        view->opacity().animate(0, duration, curve, view == views.front() ? std::function<void()>(completion) : nullptr);
    }
}

void VolumeCoordinator::scheduleIndicatorHide()
{
    // No hide is scheduled while a key is down; this has to be called again once both flags are
    // clear.
    if (keyboardIsHeld_ || muteKeyIsHeld_)
        return;
    if (!hasMedia() || !connections_.allowsIndicatorPresentation())
        return;
    indicatorHideTimer_ = scheduler_.after(AppPolicy::Controls::autoHideDelay(), [this] { hideIndicatorAnimated(); });
}

void VolumeCoordinator::hideIndicatorPresentation()
{
    indicatorHideTimer_.cancel();
    ++indicatorAnimationID_;
    // Both views are reset whether or not the projection runs, so its view is not left visible
    // after the projection ends.
    for (VolumeIndicatorView* view : { mainIndicator_.data(), projectionIndicator_.data() }) {
        if (!view)
            continue;
        view->removeAnimations();
        view->hide();
        view->setOffset(0);
        view->opacity().setValue(1);
    }
}

// MARK: - Layout

void VolumeCoordinator::layout(const QRectF& bounds)
{
    mainIndicator_->layout(bounds);
    if (layoutProjectionIndicator_)
        layoutProjectionIndicator_();
}

void VolumeCoordinator::synchronizeProjectionIndicator()
{
    if (layoutProjectionIndicator_)
        layoutProjectionIndicator_();
    if (!projectionIndicator_)
        return;
    // The view's own animations stop first, or they could overwrite the values copied from the
    // main indicator.
    projectionIndicator_->removeAnimations();
    projectionIndicator_->setVolume(mainIndicator_->volume());
    projectionIndicator_->setMuted(mainIndicator_->isMuted());
    projectionIndicator_->setHidden(mainIndicator_->isHidden());
    projectionIndicator_->opacity().setValue(mainIndicator_->opacity().presentationValue());
}

} // namespace orvan
