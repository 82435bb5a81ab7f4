#include "Window/Controller/StandIns/BasicPlayerNavigation.hpp"

#include "Diagnostics/Trace/Recorder/PlaybackTrace.hpp"
#include "Playback/Model/Control/Interface/PlaybackControlling.hpp"
#include "Playback/Model/Control/Operations/PlaybackOperations.hpp"
#include "Playback/Model/PlaybackAlgorithms.hpp"
#include "Playback/Position/Scrubbing/ScrubbingOperations.hpp"
#include "Policy/AppPolicy.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvan {

namespace {

// Held motions are advanced at about the display's rate.
constexpr double updateInterval = 1.0 / 60.0;

double signedRate(KeyboardNavigationDirection direction, double speed) { return multiplier(direction) * speed; }

} // namespace

// One key of the table: the group it is held in (none for keys that are
// never held), the modifiers it reacts to and whether it repeats while held.
struct BasicPlayerNavigation::Binding {
    int key;
    std::optional<Group> group;
    Qt::KeyboardModifiers supportedModifiers;
    bool repeats;
};

const BasicPlayerNavigation::Binding* BasicPlayerNavigation::binding(int key)
{
    static const std::array<Binding, 20> table { {
        { Qt::Key_Left, Group::position, Qt::ShiftModifier, false },
        { Qt::Key_Right, Group::position, Qt::ShiftModifier, false },
        { Qt::Key_Comma, Group::position, {}, false },
        { Qt::Key_Period, Group::position, {}, false },
        { Qt::Key_1, Group::position, {}, false },
        { Qt::Key_2, Group::position, {}, false },
        { Qt::Key_3, Group::position, {}, false },
        { Qt::Key_4, Group::position, {}, false },
        { Qt::Key_5, Group::position, {}, false },
        { Qt::Key_6, Group::position, {}, false },
        { Qt::Key_7, Group::position, {}, false },
        { Qt::Key_8, Group::position, {}, false },
        { Qt::Key_9, Group::position, {}, false },
        { Qt::Key_0, Group::position, {}, false },
        { Qt::Key_Home, std::nullopt, {}, false },
        { Qt::Key_End, std::nullopt, {}, false },
        { Qt::Key_Space, Group::playback, {}, false },
        { Qt::Key_K, Group::playback, {}, false },
        { Qt::Key_J, Group::trackingSpeed, {}, true },
        { Qt::Key_L, Group::trackingSpeed, {}, true },
    } };
    const auto found = std::ranges::find(table, key, &Binding::key);
    return found == table.end() ? nullptr : &*found;
}

BasicPlayerNavigation::BasicPlayerNavigation(std::shared_ptr<PlaybackControlling> playback, Scheduler& scheduler)
    : BasicPlayerNavigation([playback = std::move(playback)] { return playback; }, scheduler)
{
}

BasicPlayerNavigation::BasicPlayerNavigation(std::function<std::shared_ptr<PlaybackControlling>()> playbackProvider,
    Scheduler& scheduler)
    : playback_(std::move(playbackProvider))
    , scheduler_(scheduler)
    , interactionID_(Uuid::random())
    , timeNavigation_(scheduler)
    , trackingSession_(
          [this]() -> std::optional<double> {
              if (playback()->userFacingPlaybackState() != UserFacingPlaybackState::tracking)
                  return std::nullopt;
              return playback()->selectedTrackingRate();
          },
          [this] { return playback()->navigationPosition(); }, [this](double rate) { setTrackingRate(rate); },
          [this](double position, bool resumePlayback) { finishTracking(position, resumePlayback); },
          [this](double position, const KeyboardTrackingSnap& snap) {
              finishTracking(position, std::holds_alternative<KeyboardTrackingSnap::PreferredPlayback>(snap.value));
          },
          [this] { trackingInteractionActive_ = false; })
{
    installTimeNavigationCallbacks();
}

BasicPlayerNavigation::~BasicPlayerNavigation() = default;

// Key routing.

bool BasicPlayerNavigation::takesKey(int key, Qt::KeyboardModifiers modifiers)
{
    constexpr Qt::KeyboardModifiers commandKeys = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return binding(key) && !(modifiers & commandKeys);
}

bool BasicPlayerNavigation::keyDown(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat)
{
    const Binding* bound = binding(key);
    if (!bound)
        return false;
    // Held keys repeat on the navigation's own timers, never the system's.
    if (isAutoRepeat)
        return true;
    const Qt::KeyboardModifiers masked = modifiers & bound->supportedModifiers;
    std::optional<int> previous;
    if (bound->group) {
        heldModifiers_[key] = masked;
        auto& held = heldKeys_[*bound->group];
        if (std::ranges::find(held, key) != held.end())
            return true;
        if (!held.empty())
            previous = held.back();
        held.push_back(key);
        repeatTimers_.erase(*bound->group);
    }
    if (!press(*bound, masked)) {
        if (bound->group) {
            auto& held = heldKeys_[*bound->group];
            std::erase(held, key);
            heldModifiers_.erase(key);
            if (previous && !held.empty() && held.back() == *previous) {
                const Binding* older = binding(*previous);
                reactivate(*older, heldModifiers_[*previous]);
                scheduleRepeats(*older, 0.0);
            }
        }
        return false;
    }
    if (bound->group)
        scheduleRepeats(*bound, std::nullopt);
    return true;
}

// No released key reads the modifiers it is released with.
bool BasicPlayerNavigation::keyUp(int key, Qt::KeyboardModifiers, bool isAutoRepeat)
{
    const Binding* bound = binding(key);
    if (!bound || !bound->group)
        return false;
    auto& held = heldKeys_[*bound->group];
    const auto found = std::ranges::find(held, key);
    if (found == held.end())
        return false;
    // The system's repeats of a held key come as release and press pairs.
    if (isAutoRepeat)
        return true;
    const bool wasActive = std::next(found) == held.end();
    held.erase(found);
    heldModifiers_.erase(key);
    if (wasActive) {
        repeatTimers_.erase(*bound->group);
        if (!held.empty()) {
            const int newer = held.back();
            const Binding* reactivated = binding(newer);
            reactivate(*reactivated, heldModifiers_[newer]);
            scheduleRepeats(*reactivated, 0.0);
        }
    }
    release(*bound);
    return true;
}

void BasicPlayerNavigation::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    for (const auto& [group, held] : heldKeys_) {
        for (const int key : held) {
            const Binding* bound = binding(key);
            const Qt::KeyboardModifiers masked = modifiers & bound->supportedModifiers;
            heldModifiers_[key] = masked;
            const bool isArrow = key == Qt::Key_Left || key == Qt::Key_Right;
            if (isArrow && key == held.back() && activeTimeKey_) {
                keyboardSeekIsLong_ = masked.testFlag(Qt::ShiftModifier);
                timeNavigation_.updateStep(seekStep(keyboardSeekIsLong_));
            }
        }
    }
}

void BasicPlayerNavigation::cancelHeldKeys()
{
    repeatTimers_.clear();
    std::vector<int> released;
    for (const auto& [group, held] : heldKeys_)
        released.insert(released.end(), held.begin(), held.end());
    heldKeys_.clear();
    heldModifiers_.clear();
    for (const int key : released)
        release(*binding(key));
}

void BasicPlayerNavigation::scheduleRepeats(const Binding& bound, std::optional<double> threshold)
{
    const double repeatsPerSecond = AppPolicy::Playback::Tracking::continuousStepsPerSecond();
    if (!bound.repeats || !bound.group || !(repeatsPerSecond > 0))
        return;
    const double firstRepeatAt
        = scheduler_.now() + threshold.value_or(AppPolicy::Playback::Tracking::initialStepDuration());
    const Group group = *bound.group;
    const int key = bound.key;
    repeatTimers_[group] = scheduler_.every(1.0 / repeatsPerSecond, [this, group, key, firstRepeatAt] {
        const auto& held = heldKeys_[group];
        if (!held.empty() && held.back() == key && firstRepeatAt <= scheduler_.now())
            press(*binding(key), heldModifiers_[key]);
    });
}

// What each key does.

bool BasicPlayerNavigation::press(const Binding& bound, Qt::KeyboardModifiers modifiers)
{
    const PlaybackState state = playback()->state();
    switch (bound.key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        endKeyboardFrameHold(std::nullopt);
        beginKeyboardTimeNavigation(bound.key == Qt::Key_Left ? KeyboardNavigationDirection::backward
                                                              : KeyboardNavigationDirection::forward,
            bound.key, modifiers.testFlag(Qt::ShiftModifier), false);
        return true;
    case Qt::Key_Comma:
    case Qt::Key_Period:
        if (!state.hasVideo())
            return false;
        endKeyboardTimeNavigation(std::nullopt);
        beginKeyboardFrameNavigation(bound.key == Qt::Key_Comma ? KeyboardNavigationDirection::backward
                                                                : KeyboardNavigationDirection::forward,
            bound.key, false);
        return true;
    case Qt::Key_Home:
        seek(0);
        return true;
    case Qt::Key_End:
        seek(state.duration);
        return true;
    case Qt::Key_Space:
    case Qt::Key_K:
        PlaybackOperations::togglePlayPause(*this);
        return true;
    case Qt::Key_J:
    case Qt::Key_L:
        if (!state.hasMedia())
            return false;
        if (bound.key == Qt::Key_J)
            PlaybackOperations::trackSlowerOrBackward(*this);
        else
            PlaybackOperations::trackFasterOrForward(*this);
        return true;
    default:
        // The digits.
        if (!(state.duration > 0))
            return false;
        endKeyboardTimeNavigation(std::nullopt);
        endKeyboardFrameHold(std::nullopt);
        performKeyboardPercentageSeek(bound.key - Qt::Key_0);
        return true;
    }
}

void BasicPlayerNavigation::release(const Binding& bound)
{
    switch (bound.key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        endKeyboardTimeNavigation(bound.key);
        return;
    case Qt::Key_Comma:
    case Qt::Key_Period:
        endKeyboardFrameHold(bound.key);
        return;
    case Qt::Key_J:
    case Qt::Key_L:
        trackingKeyDeactivated();
        return;
    default:
        return;
    }
}

// A key that becomes its group's active key again, because the key pressed
// after it was released, carries on as a key held all along.
void BasicPlayerNavigation::reactivate(const Binding& bound, Qt::KeyboardModifiers modifiers)
{
    switch (bound.key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        beginKeyboardTimeNavigation(bound.key == Qt::Key_Left ? KeyboardNavigationDirection::backward
                                                              : KeyboardNavigationDirection::forward,
            bound.key, modifiers.testFlag(Qt::ShiftModifier), true);
        return;
    case Qt::Key_Comma:
    case Qt::Key_Period:
        beginKeyboardFrameNavigation(bound.key == Qt::Key_Comma ? KeyboardNavigationDirection::backward
                                                                : KeyboardNavigationDirection::forward,
            bound.key, true);
        return;
    case Qt::Key_Space:
    case Qt::Key_K:
        return;
    default:
        // The digits and the tracking keys act again.
        press(bound, modifiers);
        return;
    }
}

// Arrow keys.

double BasicPlayerNavigation::seekStep(bool isLong) const
{
    using namespace AppPolicy::Playback;
    return RelativeSeekStep::duration(isLong ? longSeek() : standardSeek(), playback()->state().duration,
        isLong ? maximumLongSeekFraction() : maximumStandardSeekFraction(), minimumSeek());
}

void BasicPlayerNavigation::installTimeNavigationCallbacks()
{
    timeNavigation_.onPreviewBegan = [this](KeyboardNavigationDirection direction, bool allowsAudio) {
        playback()->beginKeyboardNavigation(direction, allowsAudio);
    };
    timeNavigation_.onPreviewDirectionChanged = [this](KeyboardNavigationDirection direction) {
        playback()->changeKeyboardNavigationDirection(direction);
    };
    timeNavigation_.onPreviewTarget = [this](double target, KeyboardNavigationDirection direction, bool continuous) {
        if (continuous) {
            // Exact frames in the order of the movement.
            playback()->previewKeyboardNavigation(target, direction,
                ApproximateSeekPolicy(0, 0, true, std::nullopt, ApproximateSeekPolicy::Acquisition::ordered()));
            return;
        }
        // A single jump may land on a keyframe near the target, the nearer
        // the shorter the jump; its progress counts from where it starts.
        using namespace AppPolicy::Playback::ApproximateSeek;
        const double origin = playback()->navigationPosition();
        const double tolerance = KeyboardSeekTolerance::maximumKeyframeError(
            keyboardSeekIsLong_ ? longTolerance() : standardTolerance(),
            keyboardSeekIsLong_ ? longJumpToleranceFraction() : standardJumpToleranceFraction(),
            std::abs(target - origin));
        playback()->previewKeyboardNavigation(target, direction,
            ApproximateSeekPolicy(tolerance, decisionInterval(), false, origin,
                ApproximateSeekPolicy::Acquisition::keyboardPress()));
    };
    timeNavigation_.onPreviewEnded = [this](double target, bool resumePlayback, KeyboardNavigationRelease release) {
        playback()->endKeyboardNavigation(target, resumePlayback, release);
    };
}

// A press of an arrow, or (reactivated) an arrow that is the active key
// again after a newer key of its group was released: that one has been held
// all along, so it moves on continuously at once, without a jump of its own.
void BasicPlayerNavigation::beginKeyboardTimeNavigation(KeyboardNavigationDirection direction, int key, bool isLong,
    bool reactivated)
{
    const PlaybackState state = playback()->state();
    if (!(state.duration > 0) || frameKey_)
        return;
    prepareForPlaybackOperation();
    const double step = seekStep(isLong);
    const bool wasActive = activeTimeKey_.has_value();
    activeTimeKey_ = key;
    keyboardSeekIsLong_ = isLong;
    if (wasActive) {
        // Both arrows held: the motion turns around.
        timeNavigation_.changeDirection(direction, step);
    } else {
        timeNavigation_.begin({
            .from = playback()->navigationPosition(),
            .presentationOrigin = std::nullopt,
            .duration = state.duration,
            .direction = direction,
            .step = step,
            .holdThreshold = AppPolicy::Playback::KeyboardNavigation::holdThreshold(),
            .continuousStepsPerSecond = AppPolicy::Playback::KeyboardNavigation::continuousStepsPerSecond(),
            .submitsInitialTarget = !reactivated,
            .previewAllowsAudio = playback()->userFacingPlaybackState() != UserFacingPlaybackState::paused,
        });
        keepUpdating();
    }
    if (reactivated)
        timeNavigation_.beginContinuousModeImmediately();
}

void BasicPlayerNavigation::endKeyboardTimeNavigation(std::optional<int> key)
{
    if (!activeTimeKey_ || (key && *key != *activeTimeKey_))
        return;
    activeTimeKey_.reset();
    timeNavigation_.end(playback()->userFacingPlaybackState() != UserFacingPlaybackState::paused);
}

std::optional<double> BasicPlayerNavigation::logicalKeyboardPosition() const
{
    if (!activeTimeKey_)
        return std::nullopt;
    return timeNavigation_.requestedTarget();
}

// Frame keys.

void BasicPlayerNavigation::beginKeyboardFrameNavigation(KeyboardNavigationDirection direction, int key,
    bool reactivated)
{
    const PlaybackState state = playback()->state();
    if (!state.hasVideo() || !(state.duration > 0) || (!reactivated && activeTimeKey_))
        return;
    prepareForPlaybackOperation();
    const bool wasHeld = frameKey_.has_value();
    frameKey_ = key;
    frameDirection_ = direction;
    // A reactivated key has been held all along: its threshold has passed.
    const double heldSince = scheduler_.now() - AppPolicy::Playback::KeyboardNavigation::holdThreshold();
    if (!wasHeld) {
        frameHoldUsesTracking_ = false;
        frameHoldBeganAt_ = reactivated ? heldSince : scheduler_.now();
        if (!reactivated)
            stepFrame(direction);
    } else if (frameHoldUsesTracking_) {
        setTrackingRate(signedRate(direction, AppPolicy::Playback::KeyboardNavigation::continuousFramePlaybackSpeed()));
    } else if (reactivated) {
        frameHoldBeganAt_ = heldSince;
    }
    if (reactivated)
        updateKeyboardFrameHold();
    keepUpdating();
}

void BasicPlayerNavigation::updateKeyboardFrameHold()
{
    if (!frameKey_ || frameHoldUsesTracking_ || playback()->isScrubbing())
        return;
    if (AppPolicy::Playback::KeyboardNavigation::holdThreshold() < scheduler_.now() - frameHoldBeganAt_) {
        // A long hold plays on slowly in the key's direction.
        frameHoldUsesTracking_ = true;
        setTrackingRate(
            signedRate(frameDirection_, AppPolicy::Playback::KeyboardNavigation::continuousFramePlaybackSpeed()));
    }
}

void BasicPlayerNavigation::endKeyboardFrameHold(std::optional<int> key)
{
    if (!frameKey_ || (key && *key != *frameKey_))
        return;
    frameKey_.reset();
    if (frameHoldUsesTracking_)
        finishTracking(playback()->navigationPosition(), false);
    frameHoldUsesTracking_ = false;
}

void BasicPlayerNavigation::stepFrame(KeyboardNavigationDirection direction)
{
    const PlaybackState state = playback()->state();
    if (!state.hasVideo())
        return;
    prepareForPlaybackOperation();
    const UserFacingPlaybackState userFacing = playback()->userFacingPlaybackState();
    const bool expectingPlayback = userFacing != UserFacingPlaybackState::paused || trackingSession_.isTracking();
    PlaybackTrace::shared().record(PlaybackTraceCategory::input,
        direction == KeyboardNavigationDirection::forward ? "frame.nextActivated" : "frame.previousActivated", [&] {
            PlaybackTraceEvent event;
            event.position = state.position;
            event.payload = { { "expectedPlaying", expectingPlayback } };
            return event;
        });
    const auto heldDirection = frameHoldUsesTracking_ ? std::optional(frameDirection_) : std::nullopt;
    playback()->stepFrame(direction,
        PlaybackTracePrecisionSources::capture(userFacing, playback()->isScrubbing(), isTimeNavigationHeld(),
            heldDirection));
}

// Digit and one-shot keys.

void BasicPlayerNavigation::performKeyboardPercentageSeek(int digit)
{
    const double duration = playback()->state().duration;
    if (!(duration > 0))
        return;
    timeNavigation_.cancel();
    const PercentageSeekMap::Position destination = percentageSeekMap_.destination(digit, duration);
    if (!ScrubbingOperations::startScrubbing(*this, ScrubbingPresentation::positionFeedback))
        return;
    // Pressed again where it landed, the digit only commits that position.
    if (destination != PercentageSeekMap::Position::fromSeconds(playback()->state().position)) {
        using namespace AppPolicy::Playback::ApproximateSeek;
        ScrubbingOperations::updateScrubbing(*this, destination.seconds(), false, std::nullopt,
            ApproximateSeekPolicy(duration * percentageToleranceFraction(), decisionInterval(), false, std::nullopt,
                ApproximateSeekPolicy::Acquisition::standard()));
    }
    ScrubbingOperations::endCommittedScrubbing(*this, destination.seconds(), CommittedScrubPurpose::percentage(digit),
        ScrubbingPresentation::positionFeedback);
}

void BasicPlayerNavigation::seek(double position)
{
    if (playback()->state().duration > 0)
        ScrubbingOperations::scrubToPosition(*this, position, std::nullopt);
}

void BasicPlayerNavigation::committedScrubSettled(const CommittedScrubResult& result)
{
    if (const auto digit = result.purpose.digit())
        percentageSeekMap_.recordResolvedPosition(result.position, *digit);
    ScrubbingOperations::committedScrubbingSettled(*this, result);
}

// The operation source.

void BasicPlayerNavigation::prepareForPlaybackOperation()
{
    interactionID_ = Uuid::random();
    if (onPrepareForPlaybackOperation)
        onPrepareForPlaybackOperation();
}

void BasicPlayerNavigation::beginScrubbingPresentation(ScrubbingPresentation)
{
    // A scrub takes over from a held arrow.
    endKeyboardTimeNavigation(std::nullopt);
    timeNavigation_.cancel();
}

std::optional<double> BasicPlayerNavigation::currentTrackingRate() const { return trackingSession_.selectedRate(); }

// Tracking.

void BasicPlayerNavigation::applyTrackingSelection(const TrackingOperationSelection& selection)
{
    const PlaybackState state = playback()->state();
    if (!state.hasMedia() || !(state.duration > 0))
        return;
    if (!trackingInteractionActive_ && !activeTimeKey_ && !playback()->isScrubbing()) {
        timeNavigation_.cancel();
        trackingInteractionActive_ = true;
    }
    double rate = 0;
    switch (selection.kind()) {
    case TrackingOperationSelection::Kind::track:
        rate = selection.rate().value_or(0);
        break;
    case TrackingOperationSelection::Kind::pause:
        rate = 0;
        break;
    case TrackingOperationSelection::Kind::playAtPreferredSpeed:
        rate = playback()->preferredSpeed();
        break;
    }
    // While a tracking key is down a snap to a pause or to ordinary playback
    // is kept, so the key's next step goes on from it.
    const auto held = heldKeys_.find(Group::trackingSpeed);
    trackingSession_.command(rate, playback()->preferredSpeed(), held != heldKeys_.end() && !held->second.empty());
}

void BasicPlayerNavigation::endTrackingOperation(bool resumePlayback)
{
    if (!trackingInteractionActive_ && !trackingSession_.selectedRate()) {
        playback()->stopTracking(!resumePlayback);
        return;
    }
    trackingSession_.end(resumePlayback);
}

void BasicPlayerNavigation::trackingKeyDeactivated()
{
    const auto held = heldKeys_.find(Group::trackingSpeed);
    if (held != heldKeys_.end() && !held->second.empty())
        return;
    // A selected rate plays on after the key is released; a snapped step
    // ends with it.
    trackingSession_.heldKeySessionEnded();
}

void BasicPlayerNavigation::setTrackingRate(double rate) { playback()->setTrackingRate(rate); }

void BasicPlayerNavigation::finishTracking(double position, bool resumePlayback)
{
    if (playback()->isScrubbing()) {
        playback()->selectUserFacingPlaybackState(
            resumePlayback ? UserFacingPlaybackState::playing : UserFacingPlaybackState::paused);
        playback()->setPausedInternally(!resumePlayback);
        return;
    }
    playback()->endTracking(position, resumePlayback);
}

void BasicPlayerNavigation::reconcilePlaybackState()
{
    // Tracking that ended elsewhere (the end of the media, a seek, a pause
    // from another control) ends the interaction too.
    if (trackingInteractionActive_ && !playback()->isScrubbing()
        && playback()->userFacingPlaybackState() != UserFacingPlaybackState::tracking
        && !trackingSession_.selectedRate())
        trackingInteractionActive_ = false;
}

// Held motions.

void BasicPlayerNavigation::update()
{
    timeNavigation_.update();
    updateKeyboardFrameHold();
    if (!timeNavigation_.isActive() && !frameKey_)
        updateTimer_.cancel();
}

void BasicPlayerNavigation::keepUpdating()
{
    if (!updateTimer_.isActive())
        updateTimer_ = scheduler_.every(updateInterval, [this] { update(); });
}

} // namespace orvan
