#pragma once

#include "Policy/AppPolicyConfiguration.hpp"
#include "Policy/ImmutableList.hpp"

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace orvan::AppPolicy {

// The current configuration is an immutable snapshot, replaced whole by a
// reload. It starts as a copy of the built-in configuration, made by the first
// read. A reader on another thread takes one snapshot and reads everything it
// needs from it, so it never mixes two documents; a snapshot stays valid for as
// long as its holder keeps it, whatever reloads happen meanwhile.
std::shared_ptr<const Configuration> currentConfiguration();

// Main thread only: the loader's way of putting a newly read document in force.
void replaceConfiguration(Configuration configuration);

// The accessors below read the current configuration at every call and keep
// nothing, so a reload shows at the next read. Each call is one atomic load and
// allocates nothing; lists come back as shared storage.
//
// Policy values carry no range checks: the document is trusted as a whole.
// Every consumer that turns one into a count, an interval, a timer, a size or
// an index guards it first (finite, in range).

namespace Window {
QSizeF defaultContentSize();
QSizeF minimumSize();
double audioHeight();
double maximumDimension();
double maximumScreenFraction();
double safeMargin();
} // namespace Window

namespace FileOpening {
double dragOverlayAlpha();
} // namespace FileOpening

namespace FileAssociations {
ImmutableList<std::string> videoFilenameExtensions();
ImmutableList<std::string> audioFilenameExtensions();
} // namespace FileAssociations

namespace Playback {
NewMediaPlaybackPolicy newMedia();
double standardSeek();
double longSeek();
double minimumSeek();
double maximumStandardSeekFraction();
double maximumLongSeekFraction();
ImmutableList<double> speeds();

constexpr double engineObservationInterval() { return 0.1; }
constexpr double enginePresentationSamplingSlack() { return 0.02; }
constexpr double enginePresentationMaximumCorrectionFraction() { return 0.1; }
constexpr double enginePresentationMaximumLag() { return 1.0; }
constexpr double pauseCorrectionMinimumAdvance() { return 0.001; }
constexpr double retiredCommandDrainInterval() { return 5.0; }
// The longest the engine may take to open a file before its load fails.
constexpr double mediaLoadLimit() { return 10.0; }
// The choices of the playback speed menu, in menu order.
ImmutableList<double> menuSpeeds();
// Voice-over abbreviations found in track titles (upper case) and what they stand for.
const std::map<std::string, std::string>& voiceOverLabels();

// The document gives these in milliseconds; the accessors answer in seconds.
namespace VideoClick {
// 0.2 s without a videoClick object; otherwise the playing wait, else the
// shared wait, else 200 ms.
double waitForDoubleClickWhenPlaying();
// 0 s without a videoClick object; otherwise the paused wait, else 0. It does
// not fall back to the shared wait.
double waitForDoubleClickWhenPaused();
} // namespace VideoClick

namespace Tracking {
ImmutableList<double> speeds();
double initialStepDuration();
double continuousStepsPerSecond();
double maximumDirectPlaybackRate();

// Wall-clock seconds; in media time a frame may lag this much times the absolute rate.
constexpr double maximumVideoLag() { return 0.5; }
} // namespace Tracking

namespace AudioContinuousPreview {
double healthCheckInterval();

constexpr double loadPollInterval() { return 0.05; }
constexpr double maximumRate() { return 100.0; }
} // namespace AudioContinuousPreview

namespace KeyboardNavigation {
bool pausesForwardSeeksDuringPlayback();
double holdThreshold();
double continuousStepsPerSecond();
double continuousFramePlaybackSpeed();
double previewRequestFrequency();
double singleStepDuration();
double releaseEaseOutDuration();
double maximumLocalPreviewRate();
double localPreviewDuration();
double maximumPreviewSliceDuration();
double positionFailureRetryDelay();
bool preservesAudioPitch();
double hardwareRestorationDelay();
std::int64_t reverseFailureThreshold();
std::int64_t reservedProcessorCount();
} // namespace KeyboardNavigation

namespace Gesture {
bool isEnabledByDefault();
double normalSensitivity(); // normalScrubbingSensitivity
double shiftSensitivity(); // shiftScrubbingSensitivity
double commitFrequency();
double endDelay();
} // namespace Gesture

namespace SeekHistory {
double settleInterval();
} // namespace SeekHistory

namespace ApproximateSeek {
double decisionInterval();
double percentageToleranceFraction();
double standardTolerance();
double longTolerance();
double standardJumpToleranceFraction();
double longJumpToleranceFraction();

constexpr double mouseToleranceBackingPixels() { return 1.0; }
} // namespace ApproximateSeek

// Budgets of the offline trace checks.
namespace Diagnostics {
constexpr double videoProgressTimeout() { return 2.0; }
constexpr double decoderRecoveryRequestBudget() { return 5.0; }
constexpr double decoderRecoveryProgressBudget() { return 1.0; }
} // namespace Diagnostics

namespace FrameStepAudio {
constexpr double cacheDuration() { return 4.0; }
constexpr double preroll() { return 1.0; }
} // namespace FrameStepAudio

namespace DecodedFrameCache {
bool isEnabled();
std::int64_t byteLimit();
} // namespace DecodedFrameCache

namespace ScrubCache {
constexpr std::int64_t byteLimit() { return 536870912; }
// Past the 32-bit range on purpose: byte budgets are 64-bit throughout.
constexpr std::int64_t extendedLabByteLimit() { return 2147483648; }
constexpr double cheapDecodeFrameCount() { return 12; }
constexpr double restartCostInFrames() { return 8; }
constexpr double keyframeJumpFrames() { return 45; }
constexpr double keyframeJumpPixels() { return 8; }
constexpr double keyframeRefinementDelay() { return 0.035; }
constexpr double maximumFrameIntervalMultiplier() { return 1.25; }
constexpr double minimumRunBeforeSupersession() { return 0.065; }
constexpr double previousGOPPrefetchLead() { return 0.75; }
constexpr double seekAbortPollInterval() { return 0.01; }
} // namespace ScrubCache
} // namespace Playback

namespace Controls {
double stripHeight();
double foregroundShadowOpacity();
double foregroundShadowBlurRadius();
QSizeF foregroundShadowOffset();
bool showsTitlebarBackground();
double playheadSize();
double playheadHoverSize();
double backgroundTopAlpha();
double backgroundBottomAlpha();
bool usesSystemBackgroundBlur();
double playedHighlightAlpha();
double playedHighlightFalloff();
double progressLineAlpha();
double progressLineFalloff();
double autoHideDelay();
double scaleMajorMarkLength();
double scaleMajorMarkOpacity();
double scaleMediumMarkLength();
double scaleMediumMarkOpacity();
double scaleMinorMarkLength();
double scaleMinorMarkOpacity();
double scaleMarksDensityThreshold();
bool scaleMarksAlignToPixels();
bool scaleShowsFrameMarks();
double precisionDisplayTimeout();
double statusDisplayTimeout();
double transportIconHeight();
double transportIconRise();
double feedbackPlayButtonSpacing();
double statusMinimumWidth();
double gestureAxisDominanceRatio();
double subtitleRiseDuration();
double disappearanceDuration();
double cursorHideDelay();

// The backdrop behind the controls. The top values fall back to the shared
// keys (blurRadius, backdropBlackLevel, backdropWhiteLevel), the bottom ones
// only to their defaults. Levels are on the 0–255 scale of 8-bit video.
double backdropTopBlurRadius(); // else blurRadius, else 20
double backdropBottomBlurRadius(); // else 40
double shadowLiftKnee(); // else 0.3
double highlightCompressionKnee(); // else 0.55
double backdropTopBlackLevel(); // else backdropBlackLevel, else 8
double backdropTopWhiteLevel(); // else backdropWhiteLevel, else 208
double backdropBottomBlackLevel(); // else 2
double backdropBottomWhiteLevel(); // else 240

constexpr double playheadHaloRadius() { return 0.75; }
constexpr float playheadHaloOpacity() { return 0.3f; }
} // namespace Controls

namespace About {
double contentWidth();
double horizontalInset();
double topInset();
double lineHeight();
double iconSize();
double iconSpacing();
double iconOffsetX();
double iconOffsetY();
double sectionSpacing();
double bottomInset();

constexpr double licensesSpacing() { return 8.0; }
} // namespace About

namespace DiagnosticsDisplay {
double backgroundOpacity();
QPointF contentOrigin(); // x = width, y = height of the document's size
} // namespace DiagnosticsDisplay

namespace Privacy {
double shutterGray();
double shutterFadeDuration();
} // namespace Privacy

namespace Volume {
double step();
double largeStep();
double fineStep();
double minimumAudibleDecibels();

namespace KeyboardMotion {
double initialStepDuration();
double continuousStepsPerSecond();
double commitFrequency();
double refreshFrequency();
double easeOutDuration();
} // namespace KeyboardMotion

namespace Gesture {
bool isEnabledByDefault();
double normalSensitivity(); // normalVolumeSensitivity
double shiftSensitivity(); // shiftVolumeSensitivity
double commitFrequency();
double endDelay();
} // namespace Gesture

namespace Indicator {
QSizeF maximumSize();
double rightMargin();
double safeMargin();
double compactContentHeight();
double centeredContentHeight();
double translation();
bool animatesTranslation();
} // namespace Indicator
} // namespace Volume

namespace Presentation {
double fullScreenVirtualOutsideEdgeWidth();
double fullScreenMenuBarTriggerZoneHeight();
double projectionCycleTimeout();
} // namespace Presentation

namespace Persistence {
double checkpointInterval();
std::int64_t maximumRecentDocumentCount();
} // namespace Persistence

namespace Experimental {
bool estimateFrameNumber();
bool stealthModeAvailable();
bool soundAnalysisAvailable();
bool diagnosticsDisplay();
bool playbackDiagnostics();
bool automatedPlaybackDiagnostics();
double automatedPlaybackDiagnosticsStableAnchorTimeout(); // else 5 s
} // namespace Experimental

namespace HDR {
// Given to the engine as its "tone-mapping" option.
constexpr std::string_view toneMapping() { return "reinhard"; }
// The engine's "tone-mapping-param", and a parameter of the HDR shader.
constexpr double contrast() { return 0.36; }
} // namespace HDR

} // namespace orvan::AppPolicy
