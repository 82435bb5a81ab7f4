/*
 * Holds the configuration in force and answers policy questions from it. Apart from two fixed
 * tables, the getters load the current snapshot and return a field or a fallback, so a replacement
 * takes effect at the next call without any notification. replaceConfiguration publishes a new
 * snapshot under a mutex, while readers go on without a lock. Optional fields pass through
 * firstPresent, which supplies a shared value or a built-in one. Getters that need two fields take
 * one snapshot first, so both come from the same configuration.
 */
#include "Policy/AppPolicy.hpp"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace orvan::AppPolicy {
namespace {

// Every configuration that was ever in force stays alive until the process
// ends, so a reader holding one (or a reference into one) never dangles, and
// the hot path is a single acquire load of a pointer: no reference count, no
// lock. A reload keeps a few kilobytes, and reloads come from a person editing
// a file.
struct ConfigurationSlot {
    // Guards retained and the order of replacements; readers of current never take it.
    std::mutex retainMutex;
    // Growing the vector moves the shared pointers, not the configurations they own, so addresses
    // already handed to readers stay valid.
    std::vector<std::shared_ptr<const Configuration>> retained;
    // Null only until the constructor body has stored the first snapshot, which is why current()
    // needs no null check.
    std::atomic<const Configuration*> current { nullptr };

    ConfigurationSlot()
    {
        // No lock is taken, since no other thread can reach the slot while its static instance is
        // being constructed.
        retained.push_back(std::make_shared<const Configuration>(builtInConfiguration()));
        current.store(retained.back().get(), std::memory_order_release);
    }
};

// Seeded by the first use, which the language makes safe against concurrent
// first reads.
ConfigurationSlot& slot()
{
    static ConfigurationSlot instance;
    return instance;
}

// The reference stays tied to the snapshot it was taken from: after a replacement it still reads
// the old values, and only a new call sees the new ones.
const Configuration& current()
{
    // Acquire pairs with the release store in replaceConfiguration, so a thread that sees the new
    // pointer also sees the finished configuration behind it.
    return *slot().current.load(std::memory_order_acquire);
}

// A present value wins even when it is 0 or negative.
double firstPresent(const std::optional<double>& value, double otherwise)
{
    return value ? *value : otherwise;
}

// Tries the specific value, then the shared one, then the built-in: empty, 30, 20 gives 30; 0, 30,
// 20 gives 0; empty, empty, 20 gives 20.
double firstPresent(const std::optional<double>& value, const std::optional<double>& shared, double otherwise)
{
    return value ? *value : firstPresent(shared, otherwise);
}

// The click waits are configured in milliseconds and returned in seconds, so 200 becomes 0.2.
constexpr double millisecondsPerSecond = 1000;

} // namespace

// Stays the same whatever replaceConfiguration installs. It must not read through slot() or
// current(): the slot's constructor calls it, and re-entering the initialisation of a function's
// static is undefined behaviour.
const Configuration& builtInConfiguration()
{
    static const Configuration builtIn {};
    return builtIn;
}

// Lets a caller read several fields from one snapshot while replacements go on. The aliasing
// constructor with an empty owner yields a pointer that tests as non-null yet has a use count of
// 0, so copying it touches no shared counter, and a weak_ptr made from it is expired from the
// start.
std::shared_ptr<const Configuration> currentConfiguration()
{
    // Retained for the life of the process: the pointer needs no owner.
    return std::shared_ptr<const Configuration>(std::shared_ptr<const Configuration>(), &current());
}

// Installs a whole configuration, not a patch: fields the caller left at their defaults replace
// the values now in force. Calls from several threads take turns, and the last to get the lock
// wins.
void replaceConfiguration(Configuration configuration)
{
    auto& configurationSlot = slot();
    // Allocated and filled before the lock, so the mutex is held only for the append and the
    // store.
    auto snapshot = std::make_shared<const Configuration>(std::move(configuration));
    std::lock_guard lock(configurationSlot.retainMutex);
    // Retained before it is published: if the append throws, the old configuration stays in force,
    // and a reader can never load a pointer that nothing owns.
    configurationSlot.retained.push_back(snapshot);
    configurationSlot.current.store(snapshot.get(), std::memory_order_release);
}

// Window
QSizeF Window::defaultContentSize() { return current().window.defaultContentSize.size(); }
// Returned by value, so a size already fetched does not follow a reload. Two getters called in
// turn may read different configurations; code that needs matching values must take both from one
// currentConfiguration() snapshot.
QSizeF Window::minimumSize() { return current().window.minimumSize.size(); }
double Window::audioHeight() { return current().window.audioHeight; }
double Window::maximumDimension() { return current().window.maximumDimension; }
double Window::maximumScreenFraction() { return current().window.maximumScreenFraction; }
double Window::safeMargin() { return current().window.safeMargin; }

// FileOpening
double FileOpening::dragOverlayAlpha() { return current().fileOpening.dragOverlayAlpha; }

// FileAssociations
ImmutableList<std::string> FileAssociations::videoFilenameExtensions()
{
    return current().fileAssociations.videoFilenameExtensions;
}
ImmutableList<std::string> FileAssociations::audioFilenameExtensions()
{
    return current().fileAssociations.audioFilenameExtensions;
}

// Playback
bool Playback::DecodedFrameCache::isEnabled() { return current().playback.decodedFrameCache.enabled; }
// Returned even when isEnabled() is false, so the limit alone does not tell whether the cache is
// switched on.
std::int64_t Playback::DecodedFrameCache::byteLimit() { return current().playback.decodedFrameCache.byteLimit; }

NewMediaPlaybackPolicy Playback::newMedia() { return current().playback.newMedia; }
double Playback::standardSeek() { return current().playback.standardSeek; }
double Playback::longSeek() { return current().playback.longSeek; }
double Playback::minimumSeek() { return current().playback.minimumSeek; }
// Seek lengths, the minimum and the maximum fractions come back as stored; nothing here applies
// one to another, so combining them is left to the caller.
double Playback::maximumStandardSeekFraction() { return current().playback.maximumStandardSeekFraction; }
double Playback::maximumLongSeekFraction() { return current().playback.maximumLongSeekFraction; }
ImmutableList<double> Playback::speeds() { return current().playback.speeds; }

// A fixed list, unlike speeds(): a reload does not change it.
ImmutableList<double> Playback::menuSpeeds()
{
    static const ImmutableList<double> speeds { 1.0, 1.25, 1.5, 1.75, 2.0 };
    return speeds;
}

// Two keys can share a label: DVO and 2VO both give Dual, SVO and 1VO both give Single. Keys match
// by exact case, and because the map is const a lookup goes through find or at, not operator[].
const std::map<std::string, std::string>& Playback::voiceOverLabels()
{
    static const std::map<std::string, std::string> labels {
        { "MVO", "Multi" }, { "DVO", "Dual" }, { "2VO", "Dual" }, { "SVO", "Single" }, { "1VO", "Single" }
    };
    return labels;
}

// Playback::VideoClick
double Playback::VideoClick::waitForDoubleClickWhenPlaying()
{
    // One snapshot serves the whole function: videoClick is a reference into it, and both
    // candidate waits must come from the same configuration.
    const auto configuration = currentConfiguration();
    const auto& videoClick = configuration->playback.videoClick;
    if (!videoClick) {
        // Already in seconds, and equal to the 200 ms used below when the section exists but names
        // neither wait.
        return 0.2;
    }
    // With only waitForDoubleClick set to 350 the result is 0.35; a waitForDoubleClickWhenPlaying
    // of 0 beats it and gives 0.
    return firstPresent(videoClick->waitForDoubleClickWhenPlaying, videoClick->waitForDoubleClick, 200)
        / millisecondsPerSecond;
}

double Playback::VideoClick::waitForDoubleClickWhenPaused()
{
    const auto configuration = currentConfiguration();
    const auto& videoClick = configuration->playback.videoClick;
    if (!videoClick) {
        return 0;
    }
    // The shared waitForDoubleClick does not count here: set alone to 350, it leaves the paused
    // wait at 0 while the playing wait becomes 0.35.
    return firstPresent(videoClick->waitForDoubleClickWhenPaused, 0) / millisecondsPerSecond;
}

// Playback::Tracking
ImmutableList<double> Playback::Tracking::speeds() { return current().playback.tracking.speeds; }
double Playback::Tracking::initialStepDuration()
{
    return current().playback.tracking.initialStepDuration;
}
// Tracking, KeyboardNavigation and Volume::KeyboardMotion each read a section of their own, so
// their getters of this name can give three different values.
double Playback::Tracking::continuousStepsPerSecond()
{
    return current().playback.tracking.continuousStepsPerSecond;
}
double Playback::Tracking::maximumDirectPlaybackRate()
{
    return current().playback.tracking.maximumDirectPlaybackRate;
}

// Playback::AudioContinuousPreview
double Playback::AudioContinuousPreview::healthCheckInterval()
{
    return current().playback.audioContinuousPreview.healthCheckInterval;
}

// Playback::KeyboardNavigation
bool Playback::KeyboardNavigation::pausesForwardSeeksDuringPlayback()
{
    return current().playback.keyboardNavigation.pausesForwardSeeksDuringPlayback;
}
double Playback::KeyboardNavigation::holdThreshold()
{
    return current().playback.keyboardNavigation.holdThreshold;
}
double Playback::KeyboardNavigation::continuousStepsPerSecond()
{
    return current().playback.keyboardNavigation.continuousStepsPerSecond;
}
double Playback::KeyboardNavigation::continuousFramePlaybackSpeed()
{
    return current().playback.keyboardNavigation.continuousFramePlaybackSpeed;
}
double Playback::KeyboardNavigation::previewRequestFrequency()
{
    return current().playback.keyboardNavigation.previewRequestFrequency;
}
double Playback::KeyboardNavigation::singleStepDuration()
{
    return current().playback.keyboardNavigation.singleStepDuration;
}
double Playback::KeyboardNavigation::releaseEaseOutDuration()
{
    return current().playback.keyboardNavigation.releaseEaseOutDuration;
}
double Playback::KeyboardNavigation::maximumLocalPreviewRate()
{
    return current().playback.keyboardNavigation.maximumLocalPreviewRate;
}
double Playback::KeyboardNavigation::localPreviewDuration()
{
    return current().playback.keyboardNavigation.localPreviewDuration;
}
double Playback::KeyboardNavigation::maximumPreviewSliceDuration()
{
    return current().playback.keyboardNavigation.maximumPreviewSliceDuration;
}
double Playback::KeyboardNavigation::positionFailureRetryDelay()
{
    return current().playback.keyboardNavigation.positionFailureRetryDelay;
}
bool Playback::KeyboardNavigation::preservesAudioPitch()
{
    return current().playback.keyboardNavigation.preservesAudioPitch;
}
double Playback::KeyboardNavigation::hardwareRestorationDelay()
{
    return current().playback.keyboardNavigation.hardwareRestorationDelay;
}
// A signed count handed on without clamping, so a zero or negative stored value reaches the caller
// unchanged.
std::int64_t Playback::KeyboardNavigation::reverseFailureThreshold()
{
    return current().playback.keyboardNavigation.reverseFailureThreshold;
}
std::int64_t Playback::KeyboardNavigation::reservedProcessorCount()
{
    return current().playback.keyboardNavigation.reservedProcessorCount;
}

// Playback::Gesture
bool Playback::Gesture::isEnabledByDefault() { return current().playback.gesture.isEnabledByDefault; }
// The field's name differs from the getter's. Volume::Gesture reads normalVolumeSensitivity from a
// section of its own, so tuning one gesture leaves the other alone.
double Playback::Gesture::normalSensitivity()
{
    return current().playback.gesture.normalScrubbingSensitivity;
}
double Playback::Gesture::shiftSensitivity()
{
    return current().playback.gesture.shiftScrubbingSensitivity;
}
double Playback::Gesture::commitFrequency() { return current().playback.gesture.commitFrequency; }
double Playback::Gesture::endDelay() { return current().playback.gesture.endDelay; }

// Playback::SeekHistory
double Playback::SeekHistory::settleInterval() { return current().playback.seekHistory.settleInterval; }

// Playback::ApproximateSeek
double Playback::ApproximateSeek::decisionInterval()
{
    return current().playback.approximateSeek.decisionInterval;
}
double Playback::ApproximateSeek::percentageToleranceFraction()
{
    return current().playback.approximateSeek.percentageToleranceFraction;
}
double Playback::ApproximateSeek::standardTolerance()
{
    return current().playback.approximateSeek.standardTolerance;
}
double Playback::ApproximateSeek::longTolerance()
{
    return current().playback.approximateSeek.longTolerance;
}
// Returned beside standardTolerance(), not applied to it: no rule here picks between the plain
// tolerance and the fraction.
double Playback::ApproximateSeek::standardJumpToleranceFraction()
{
    return current().playback.approximateSeek.standardJumpToleranceFraction;
}
double Playback::ApproximateSeek::longJumpToleranceFraction()
{
    return current().playback.approximateSeek.longJumpToleranceFraction;
}

// Controls
double Controls::stripHeight() { return current().controls.stripHeight; }
double Controls::foregroundShadowOpacity() { return current().controls.foregroundShadowOpacity; }
double Controls::foregroundShadowBlurRadius() { return current().controls.foregroundShadowBlurRadius; }
QSizeF Controls::foregroundShadowOffset() { return current().controls.foregroundShadowOffset.size(); }
bool Controls::showsTitlebarBackground() { return current().controls.showsTitlebarBackground; }
double Controls::playheadSize() { return current().controls.playheadSize; }
double Controls::playheadHoverSize() { return current().controls.playheadHoverSize; }
double Controls::backgroundTopAlpha() { return current().controls.backgroundTopAlpha; }
double Controls::backgroundBottomAlpha() { return current().controls.backgroundBottomAlpha; }
bool Controls::usesSystemBackgroundBlur() { return current().controls.usesSystemBackgroundBlur; }
double Controls::playedHighlightAlpha() { return current().controls.playedHighlightAlpha; }
double Controls::playedHighlightFalloff() { return current().controls.playedHighlightFalloff; }
double Controls::progressLineAlpha() { return current().controls.progressLineAlpha; }
double Controls::progressLineFalloff() { return current().controls.progressLineFalloff; }
double Controls::autoHideDelay() { return current().controls.autoHideDelay; }
double Controls::scaleMajorMarkLength() { return current().controls.scaleMajorMarkLength; }
double Controls::scaleMajorMarkOpacity() { return current().controls.scaleMajorMarkOpacity; }
double Controls::scaleMediumMarkLength() { return current().controls.scaleMediumMarkLength; }
double Controls::scaleMediumMarkOpacity() { return current().controls.scaleMediumMarkOpacity; }
double Controls::scaleMinorMarkLength() { return current().controls.scaleMinorMarkLength; }
double Controls::scaleMinorMarkOpacity() { return current().controls.scaleMinorMarkOpacity; }
double Controls::scaleMarksDensityThreshold() { return current().controls.scaleMarksDensityThreshold; }
bool Controls::scaleMarksAlignToPixels() { return current().controls.scaleMarksAlignToPixels; }
bool Controls::scaleShowsFrameMarks() { return current().controls.scaleShowsFrameMarks; }
double Controls::precisionDisplayTimeout() { return current().controls.precisionDisplayTimeout; }
double Controls::statusDisplayTimeout() { return current().controls.statusDisplayTimeout; }
double Controls::transportIconHeight() { return current().controls.transportIconHeight; }
double Controls::transportIconRise() { return current().controls.transportIconRise; }
double Controls::feedbackPlayButtonSpacing() { return current().controls.feedbackPlayButtonSpacing; }
double Controls::statusMinimumWidth() { return current().controls.statusMinimumWidth; }
double Controls::gestureAxisDominanceRatio() { return current().controls.gestureAxisDominanceRatio; }
double Controls::subtitleRiseDuration() { return current().controls.subtitleRiseDuration; }
double Controls::disappearanceDuration() { return current().controls.disappearanceDuration; }
double Controls::cursorHideDelay() { return current().controls.cursorHideDelay; }

double Controls::backdropTopBlurRadius()
{
    // Two fields may be read, so one snapshot is taken: with two current() calls, a reload in
    // between could find the specific value absent in the old configuration and take the shared
    // one from the new.
    const auto configuration = currentConfiguration();
    // With only blurRadius set to 30 the top radius is 30, while the bottom one stays at 40
    // because it never looks at blurRadius.
    return firstPresent(configuration->controls.backdropTopBlurRadius, configuration->controls.blurRadius, 20);
}
double Controls::backdropBottomBlurRadius()
{
    return firstPresent(current().controls.backdropBottomBlurRadius, 40);
}
// A configured knee of 0 is a present value and is returned as 0; 0.3 applies only when the field
// is absent.
double Controls::shadowLiftKnee() { return firstPresent(current().controls.shadowLiftKnee, 0.3); }
double Controls::highlightCompressionKnee()
{
    return firstPresent(current().controls.highlightCompressionKnee, 0.55);
}
double Controls::backdropTopBlackLevel()
{
    const auto configuration = currentConfiguration();
    // backdropBlackLevel set alone to 12 gives 12 here, but the bottom black level stays at 2.
    return firstPresent(configuration->controls.backdropTopBlackLevel, configuration->controls.backdropBlackLevel, 8);
}
double Controls::backdropTopWhiteLevel()
{
    const auto configuration = currentConfiguration();
    // The white levels follow the same pattern: backdropWhiteLevel set alone to 220 gives 220 at
    // the top and leaves 240 at the bottom.
    return firstPresent(configuration->controls.backdropTopWhiteLevel, configuration->controls.backdropWhiteLevel, 208);
}
double Controls::backdropBottomBlackLevel()
{
    return firstPresent(current().controls.backdropBottomBlackLevel, 2);
}
double Controls::backdropBottomWhiteLevel()
{
    return firstPresent(current().controls.backdropBottomWhiteLevel, 240);
}

// About
double About::contentWidth() { return current().about.contentWidth; }
double About::horizontalInset() { return current().about.horizontalInset; }
double About::topInset() { return current().about.topInset; }
double About::lineHeight() { return current().about.lineHeight; }
double About::iconSize() { return current().about.iconSize; }
double About::iconSpacing() { return current().about.iconSpacing; }
double About::iconOffsetX() { return current().about.iconOffsetX; }
double About::iconOffsetY() { return current().about.iconOffsetY; }
double About::sectionSpacing() { return current().about.sectionSpacing; }
double About::bottomInset() { return current().about.bottomInset; }

// DiagnosticsDisplay
double DiagnosticsDisplay::backgroundOpacity() { return current().diagnosticsDisplay.backgroundOpacity; }
QPointF DiagnosticsDisplay::contentOrigin()
{
    // Both coordinates are read through one reference into this snapshot, so a reload cannot mix
    // an old x with a new y.
    const auto configuration = currentConfiguration();
    const auto& origin = configuration->diagnosticsDisplay.contentOrigin;
    // The origin is stored as a width and a height and becomes a point: 12 by 8 gives x 12 and y
    // 8.
    return { origin.width, origin.height };
}

// Privacy
double Privacy::shutterGray() { return current().privacy.shutterGray; }
double Privacy::shutterFadeDuration() { return current().privacy.shutterFadeDuration; }

// Volume
double Volume::step() { return current().volume.step; }
double Volume::largeStep() { return current().volume.largeStep; }
double Volume::fineStep() { return current().volume.fineStep; }
double Volume::minimumAudibleDecibels() { return current().volume.minimumAudibleDecibels; }

// Volume::KeyboardMotion
double Volume::KeyboardMotion::initialStepDuration()
{
    return current().volume.keyboardMotion.initialStepDuration;
}
double Volume::KeyboardMotion::continuousStepsPerSecond()
{
    return current().volume.keyboardMotion.continuousStepsPerSecond;
}
double Volume::KeyboardMotion::commitFrequency()
{
    return current().volume.keyboardMotion.commitFrequency;
}
double Volume::KeyboardMotion::refreshFrequency()
{
    return current().volume.keyboardMotion.refreshFrequency;
}
double Volume::KeyboardMotion::easeOutDuration()
{
    return current().volume.keyboardMotion.easeOutDuration;
}

// Volume::Gesture
bool Volume::Gesture::isEnabledByDefault() { return current().volume.gesture.isEnabledByDefault; }
double Volume::Gesture::normalSensitivity() { return current().volume.gesture.normalVolumeSensitivity; }
double Volume::Gesture::shiftSensitivity() { return current().volume.gesture.shiftVolumeSensitivity; }
double Volume::Gesture::commitFrequency() { return current().volume.gesture.commitFrequency; }
double Volume::Gesture::endDelay() { return current().volume.gesture.endDelay; }

// Volume::Indicator
QSizeF Volume::Indicator::maximumSize() { return current().volume.indicator.maximumSize.size(); }
double Volume::Indicator::rightMargin() { return current().volume.indicator.rightMargin; }
// Read from the indicator's own section; Window::safeMargin() is a different setting, and changing
// one does not move the other.
double Volume::Indicator::safeMargin() { return current().volume.indicator.safeMargin; }
double Volume::Indicator::compactContentHeight()
{
    return current().volume.indicator.compactContentHeight;
}
double Volume::Indicator::centeredContentHeight()
{
    return current().volume.indicator.centeredContentHeight;
}
double Volume::Indicator::translation() { return current().volume.indicator.translation; }
bool Volume::Indicator::animatesTranslation() { return current().volume.indicator.animatesTranslation; }

// Presentation
double Presentation::fullScreenVirtualOutsideEdgeWidth()
{
    return current().presentation.fullScreenVirtualOutsideEdgeWidth;
}
double Presentation::fullScreenMenuBarTriggerZoneHeight()
{
    return current().presentation.fullScreenMenuBarTriggerZoneHeight;
}
double Presentation::projectionCycleTimeout() { return current().presentation.projectionCycleTimeout; }

// Persistence
double Persistence::checkpointInterval() { return current().persistence.checkpointInterval; }
std::int64_t Persistence::maximumRecentDocumentCount()
{
    return current().persistence.maximumRecentDocumentCount;
}

// Experimental
bool Experimental::estimateFrameNumber() { return current().experimental.estimateFrameNumber; }
bool Experimental::stealthModeAvailable() { return current().experimental.stealthModeAvailable; }
bool Experimental::soundAnalysisAvailable() { return current().experimental.soundAnalysisAvailable; }
// The diagnostics switches are read one by one: none of these getters takes another into account,
// so code that depends on two of them must test both.
bool Experimental::diagnosticsDisplay() { return current().experimental.diagnosticsDisplay; }
bool Experimental::playbackDiagnostics() { return current().experimental.playbackDiagnostics; }
bool Experimental::automatedPlaybackDiagnostics()
{
    return current().experimental.automatedPlaybackDiagnostics;
}
double Experimental::automatedPlaybackDiagnosticsStableAnchorTimeout()
{
    // An absent timeout gives 5, while a configured 0 is kept and gives 0.
    return firstPresent(current().experimental.automatedPlaybackDiagnosticsStableAnchorTimeout, 5);
}

} // namespace orvan::AppPolicy
