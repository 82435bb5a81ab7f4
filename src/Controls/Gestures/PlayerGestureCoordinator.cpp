/*
 * Turns scroll events into volume changes or timeline scrubbing. The first event with movement
 * picks the axis, and the choice holds until the gesture ends, so later drift cannot switch it.
 * Vertical deltas go to the volume coordinator; horizontal ones become media seconds that move a
 * clamped target, whose commits go out as scrub updates. Scrubs and ignored gestures end by a
 * timer that each further event restarts. A scrub remembers the playback and media session it
 * began with, and its previews and commits are dropped once either has changed.
 */
#include "Controls/Gestures/PlayerGestureCoordinator.hpp"

#include "Controls/Navigation/PlayerNavigationCoordinating.hpp"
#include "Controls/Volume/VolumeCoordinating.hpp"
#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Media/Opening/MediaReplacementCoordinating.hpp"
#include "Media/Persistence/PersistenceStore.hpp"
#include "Platform/Input/ScrollEvent.hpp"
#include "Playback/Engine/Extensions/MPVScrubCache.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Policy/AppPolicy.hpp"
#include "Window/Controller/PlayerWindowController.hpp"
#include "Window/Views/Controls/ControlsView.hpp"

#include <cmath>

namespace orvan {

namespace {

// A policy delay as a timer takes it: not finite or negative is at once.
double delayFromPolicy(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

} // namespace

// The stored setting is read once here; the horizontal handler then checks the member, not the
// store.
PlayerGestureCoordinator::PlayerGestureCoordinator(PlayerWindowController& player,
    std::function<bool()> supportsOrderedPreview)
    : player_(player)
    , supportsOrderedPreview_(std::move(supportsOrderedPreview))
    , isPlaybackControlEnabled_(player.persistence().isPlaybackGestureControlEnabled())
{
}

PlayerGestureCoordinator::~PlayerGestureCoordinator() = default;

std::unique_ptr<PlayerGestureCoordinating> PlayerGestureCoordinator::make(PlayerWindowController& player)
{
    return std::make_unique<PlayerGestureCoordinator>(player, [] { return MPVScrubCache::supportsOrderedPreview(); });
}

// Divides the larger delta by the smaller and asks for at least the ratio. With a ratio of 2,
// deltas of 6 and 2 give 3 and pick horizontal, while 3 and 2 give 1.5 and stay undecided.
std::optional<PlayerGestureCoordinator::Axis> PlayerGestureCoordinator::axis(double dx, double dy,
    double dominanceRatio)
{
    if (dx == 0 && dy == 0)
        return std::nullopt;
    // A move along one axis alone is settled before the division, which would otherwise have a
    // zero divisor.
    if (dx == 0)
        return Axis::vertical;
    if (dy == 0)
        return Axis::horizontal;
    const double larger = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    const double smaller = std::fabs(dx) > std::fabs(dy) ? std::fabs(dy) : std::fabs(dx);
    // A NaN delta or ratio fails the comparison and leaves it undecided.
    if (!(larger / smaller >= dominanceRatio))
        return std::nullopt;
    return std::fabs(dx) > std::fabs(dy) ? Axis::horizontal : Axis::vertical;
}

bool PlayerGestureCoordinator::handleScroll(const ScrollEvent& event)
{
    const auto& playback = player_.playback();
    if (!playback || !playback->state().url || player_.mediaReplacement().isTransitioning())
        return false;
    // An undecided gesture is swallowed until its timer fires, even if later events lean clearly
    // to one axis.
    if (ignoresCurrentGesture_) {
        restartIgnoredEndTimer(event.endsGesture);
        return true;
    }
    if (!activeAxis_) {
        // Nothing to decide from (a lift without movement, a zero wheel
        // step): it changes nothing.
        if (event.scrollingDeltaX == 0 && event.scrollingDeltaY == 0)
            return true;
        activeAxis_ = axis(event.scrollingDeltaX, event.scrollingDeltaY,
            AppPolicy::Controls::gestureAxisDominanceRatio());
        if (!activeAxis_) {
            ignoresCurrentGesture_ = true;
            restartIgnoredEndTimer(event.endsGesture);
            return true;
        }
    }
    const bool shift = contains(event.modifiers, KeyModifierFlags::shift);
    if (*activeAxis_ == Axis::vertical)
        handleVertical(event, shift);
    else
        handleHorizontal(event, shift);
    return true;
}

void PlayerGestureCoordinator::handleVertical(const ScrollEvent& event, bool shift)
{
    VolumeCoordinating& volume = player_.volumeCoordinator();
    // With volume gestures off, no volume gesture will report an end, so the timer has to open the
    // axis again.
    if (!volume.isGestureEnabled()) {
        restartIgnoredEndTimer(event.endsGesture);
        return;
    }
    const double sensitivity = shift ? AppPolicy::Volume::Gesture::shiftSensitivity()
                                     : AppPolicy::Volume::Gesture::normalSensitivity();
    // The volume coordinator reports the gesture's end, which opens the axis.
    volume.handleGesture(-(event.scrollingDeltaY * sensitivity), event.endsGesture);
}

// Gives the media seconds for one unit of scrolling. With a normal value of 0.5 and a strip 400
// wide, a 100-second file has 0.25 seconds per point, so 400 units cross all of it; an 800-second
// file has 2, so the normal 0.5 stays.
double PlayerGestureCoordinator::scrubbingSensitivity(bool shift, double duration) const
{
    const double normal = AppPolicy::Playback::Gesture::normalSensitivity();
    double sensitivity = shift ? AppPolicy::Playback::Gesture::shiftSensitivity() : normal;
    const double width = player_.controlsView().width();
    // On media short enough for the strip to cover it at less than the
    // normal speed, one strip width of scrolling spans the whole of it.
    if (width > 0 && normal > 0) {
        const double perPoint = duration / width;
        // Dividing by the normal value keeps the proportion between shifted and plain scrolling:
        // with 0.1 shifted, 0.5 normal and 0.25 seconds per point, shift yields 0.1 / 0.5 * 0.25 =
        // 0.05.
        sensitivity = sensitivity / normal * (perPoint < normal ? perPoint : normal);
    }
    return sensitivity;
}

void PlayerGestureCoordinator::handleHorizontal(const ScrollEvent& event, bool shift)
{
    const PlaybackState state = player_.playback()->state();
    // A zero, NaN or infinite duration leaves no usable range to scrub in. The event still counts
    // as handled, and the timer opens the axis again.
    if (!isPlaybackControlEnabled_ || !(state.duration > 0) || !std::isfinite(state.duration)) {
        restartIgnoredEndTimer(event.endsGesture);
        return;
    }
    beginScrubIfNeeded();
    const double seconds = scrubbingSensitivity(shift, state.duration) * event.scrollingDeltaX;
    PlaybackTrace::shared().record(PlaybackTraceCategory::input, "timeline.scrollDelta", [&] {
        return PlaybackTraceEvent { .payload = { { "delta", event.scrollingDeltaX }, { "mediaSeconds", seconds } } };
    });
    // There is no motion when the scrub could not start. A NaN amount must not get in, because the
    // range's clamp lets NaN through and the target would stay NaN for the rest of the gesture.
    if (scrubMotion_ && scrubMotion_->isActive() && std::isfinite(seconds)) {
        scrubMotion_->move(seconds);
        // The move only presents the new target; this call is what may commit it as a seek.
        scrubMotion_->update();
    }
    restartScrubEndTimer(event.endsGesture);
}

void PlayerGestureCoordinator::beginScrubIfNeeded()
{
    // One motion serves the whole gesture. When starting is refused none is made, so the next
    // horizontal event tries again.
    if (scrubMotion_)
        return;
    PlayerNavigationCoordinating& source = player_.navigation();
    if (!ScrubbingOperations::startScrubbing(source, ScrubbingPresentation::positionFeedback))
        return;
    ControlsView& strip = player_.controlsView();
    strip.setKeepsRequestedPositionPresentation(true);
    const std::shared_ptr<PlaybackControlling> playback = player_.playback();
    // Held weakly, so an unfinished gesture does not keep a replaced playback alive.
    scrubPlayback_ = playback;
    scrubMediaSessionID_ = playback->playbackMediaSessionID();
    const PlaybackState state = playback->state();
    // Previews in order keep up with every display frame; otherwise each
    // commit is a seek of its own, and they come at a bounded rate. Shown
    // subtitles are redrawn per seek, which the ordered previews skip.
    const bool ordered = supportsOrderedPreview_ && supportsOrderedPreview_() && state.hasVideo()
        && !state.areSubtitlesVisible;
    // Zero means no rate limit: the motion then commits at each update that finds a changed
    // target.
    const double commitFrequency = ordered ? 0 : AppPolicy::Playback::Gesture::commitFrequency();
    // The upper end is the duration as read now; a duration that changes during the gesture does
    // not move it.
    scrubMotion_ = std::make_unique<GestureContinuousMotion>(ContinuousMotionRange { 0, state.duration },
        std::isfinite(commitFrequency) ? commitFrequency : 0, player_.scheduler().clock());
    scrubMotion_->onPresentation = [this](double value) {
        if (servesCapturedPlayback())
            player_.controlsView().presentRequestedPosition(value);
    };
    scrubMotion_->onCommit = [this](double value, double delta) { commitScrub(value, delta); };
    // Comes after both callbacks are set, because begin presents the starting position at once. It
    // also counts that position as committed, so a gesture that never moves the target commits
    // nothing.
    scrubMotion_->begin(state.position);
}

// Checks the session as well as the object, so the same playback object with another media session
// no longer matches. A playback that is gone does not match either.
bool PlayerGestureCoordinator::servesCapturedPlayback() const
{
    const auto captured = scrubPlayback_.lock();
    const auto& current = player_.playback();
    return captured && captured == current && current->playbackMediaSessionID() == scrubMediaSessionID_;
}

void PlayerGestureCoordinator::commitScrub(double value, double delta)
{
    if (!servesCapturedPlayback())
        return;
    if (value == player_.playback()->state().position)
        return;
    // The delta is the change since the last commit, so its sign gives the direction: going from
    // 12 to 9 passes -3 and previews backward.
    ScrubbingOperations::updateScrubbing(player_.navigation(), value, false,
        delta >= 0 ? OrderedFramePresentation::Direction::forward : OrderedFramePresentation::Direction::backward,
        ApproximateSeekPolicy::orderedPreview());
}

void PlayerGestureCoordinator::endScrub()
{
    scrubEndTimer_.cancel();
    if (scrubMotion_) {
        GestureContinuousMotion* motion = scrubMotion_.get();
        // Commits whatever the rate limit still held back, before the scrub is closed at the final
        // target.
        motion->end();
        // The final commit may have let a transition cancel this gesture.
        if (scrubMotion_.get() == motion) {
            const double target = motion->targetValue();
            // The target is copied out first because this destroys the motion. Clearing it before
            // the scrub ends means that a cancel reached from that call finds no motion to stop.
            scrubMotion_.reset();
            ScrubbingOperations::endScrubbing(player_.navigation(), target, ScrubbingPresentation::positionFeedback,
                CommittedScrubPurpose::gesture(), false);
        }
    }
    // Also after a scrub that could not start, or the axis would stay locked.
    activeAxis_.reset();
}

// Each horizontal event replaces the end timer, so a scrub lasts through short pauses and ends
// after one as long as the policy's delay, or without that delay when the event itself closes the
// gesture.
void PlayerGestureCoordinator::restartScrubEndTimer(bool endsGesture)
{
    const double delay = endsGesture ? 0 : delayFromPolicy(AppPolicy::Playback::Gesture::endDelay());
    scrubEndTimer_ = player_.scheduler().after(delay, [this] { endScrub(); });
}

// Takes the shorter of the two delays: with 0.15 for volume and 0.3 for scrubbing, the axis opens
// 0.15 seconds after the last ignored event. This also serves gestures whose axis is known but
// whose control is turned off.
void PlayerGestureCoordinator::restartIgnoredEndTimer(bool endsGesture)
{
    const double volumeDelay = AppPolicy::Volume::Gesture::endDelay();
    const double scrubDelay = AppPolicy::Playback::Gesture::endDelay();
    const double delay = endsGesture ? 0 : delayFromPolicy(volumeDelay < scrubDelay ? volumeDelay : scrubDelay);
    ignoredEndTimer_ = player_.scheduler().after(delay, [this] {
        activeAxis_.reset();
        ignoresCurrentGesture_ = false;
    });
}

// Unlike endScrub, this makes no final commit and no endScrubbing call; it only clears the gesture
// state kept here. Both timers are stopped so that neither fires into a later gesture, and the
// next scroll event picks its axis afresh.
void PlayerGestureCoordinator::cancel()
{
    scrubEndTimer_.cancel();
    ignoredEndTimer_.cancel();
    if (scrubMotion_) {
        scrubMotion_->cancel();
        scrubMotion_.reset();
    }
    scrubPlayback_.reset();
    scrubMediaSessionID_.reset();
    activeAxis_.reset();
    ignoresCurrentGesture_ = false;
}

} // namespace orvan
