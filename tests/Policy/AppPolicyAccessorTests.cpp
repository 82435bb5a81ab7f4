/*
 * Checks that each policy accessor answers from the configuration in force and from its own key.
 * The tests install an edited configuration with replaceConfiguration and then read through the
 * accessors, so they share one global state that the fixture resets around each test. Tables pair
 * key paths with accessor functions, and a walk over the configuration's leaves supplies the test
 * values and the list of numbers that must be covered. Other tests cover fallbacks between
 * optional keys, the lifetime and sharing of snapshots, reads during a reload, and fixed
 * constants.
 */
#include "Policy/AppPolicy.hpp"
#include "PolicyLeaves.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace orvan;
namespace P = orvan::AppPolicy;
using P::Configuration;

// Every test starts and ends with the built-in configuration in force.
class AppPolicyAccessors : public ::testing::Test {
protected:
    // The configuration is global to the process, so a test that left its own in place would
    // change the answers in the next one.
    void SetUp() override { P::replaceConfiguration(P::builtInConfiguration()); }
    void TearDown() override { P::replaceConfiguration(P::builtInConfiguration()); }
};

// A configuration whose numbers, integers and number lists all differ from one
// another, so an accessor wired to the wrong key cannot pass by coincidence
// (the built-in policy repeats 0.2, 8, 10 and others many times).
struct DistinctConfiguration {
    // Starts from the default-constructed values rather than the built-in ones; the walk then
    // overwrites the leaves it has a value for.
    Configuration configuration;
    std::map<std::string, double> values; // by path; a number list holds its one value
};

// Walks the leaves and gives each number the next value of a counter, noting it under the leaf's
// path. The first number gets 1001, the second 1002, and so on, so a wrong value in a failure also
// tells which key was read.
DistinctConfiguration makeDistinctConfiguration()
{
    DistinctConfiguration distinct;
    // The counter goes up in whole steps, so each value survives the cast to an integer field and
    // back to double exactly.
    double next = 1001;
    // The visitor is instantiated once for each field type, so the branches must be constexpr: an
    // assignment meant for one type would not compile for another. Leaves of a type without a
    // branch, such as booleans, stay as they are; two values cannot tell many switches apart, so
    // those have their own test.
    test::forEachLeaf(distinct.configuration, "", [&](const std::string& path, auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, double> || std::is_same_v<Field, std::int64_t>) {
            field = static_cast<Field>(next);
            // The field and the map get the same value before the counter moves on; incrementing
            // earlier would make them disagree.
            distinct.values[path] = next++;
        } else if constexpr (std::is_same_v<Field, ImmutableList<double>>) {
            // A list takes one number and uses up one step of the counter, so its first element
            // identifies it just as a plain number would.
            field = { next };
            distinct.values[path] = next++;
        } else if constexpr (std::is_same_v<Field, ImmutableList<std::string>>) {
            // A list of strings holds its own path as its single element, which makes it as
            // distinct as the numbers without an entry in values.
            field = ImmutableList<std::string> { path };
        } else if constexpr (std::is_same_v<Field, NewMediaPlaybackPolicy>) {
            // A counter value does not fit an enumeration, so one known choice is planted here and
            // expected back by the accessor test.
            field = NewMediaPlaybackPolicy::inheritOutgoingState;
        }
    });
    return distinct;
}

// Pairs a key's path with the function that should read it. The two names need not match:
// playback.gesture.normalScrubbingSensitivity is read by normalSensitivity. A new number key needs
// a row here or a check of its own, or the coverage comparison fails.
struct NumberAccessor {
    const char* path;
    // A plain function pointer is enough, as the accessors take no object and look up the
    // configuration in force themselves.
    double (*read)();
};

// Every number accessor that reads one key unchanged.
const NumberAccessor numberAccessors[] = {
    { "window.audioHeight", &P::Window::audioHeight },
    { "window.maximumDimension", &P::Window::maximumDimension },
    { "window.maximumScreenFraction", &P::Window::maximumScreenFraction },
    { "window.safeMargin", &P::Window::safeMargin },
    { "fileOpening.dragOverlayAlpha", &P::FileOpening::dragOverlayAlpha },
    { "playback.standardSeek", &P::Playback::standardSeek },
    { "playback.longSeek", &P::Playback::longSeek },
    { "playback.minimumSeek", &P::Playback::minimumSeek },
    { "playback.maximumStandardSeekFraction", &P::Playback::maximumStandardSeekFraction },
    { "playback.maximumLongSeekFraction", &P::Playback::maximumLongSeekFraction },
    { "playback.tracking.initialStepDuration", &P::Playback::Tracking::initialStepDuration },
    { "playback.tracking.continuousStepsPerSecond", &P::Playback::Tracking::continuousStepsPerSecond },
    { "playback.tracking.maximumDirectPlaybackRate", &P::Playback::Tracking::maximumDirectPlaybackRate },
    { "playback.audioContinuousPreview.healthCheckInterval", &P::Playback::AudioContinuousPreview::healthCheckInterval },
    { "playback.keyboardNavigation.holdThreshold", &P::Playback::KeyboardNavigation::holdThreshold },
    { "playback.keyboardNavigation.continuousStepsPerSecond",
        &P::Playback::KeyboardNavigation::continuousStepsPerSecond },
    { "playback.keyboardNavigation.continuousFramePlaybackSpeed",
        &P::Playback::KeyboardNavigation::continuousFramePlaybackSpeed },
    { "playback.keyboardNavigation.previewRequestFrequency", &P::Playback::KeyboardNavigation::previewRequestFrequency },
    { "playback.keyboardNavigation.singleStepDuration", &P::Playback::KeyboardNavigation::singleStepDuration },
    { "playback.keyboardNavigation.releaseEaseOutDuration", &P::Playback::KeyboardNavigation::releaseEaseOutDuration },
    { "playback.keyboardNavigation.maximumLocalPreviewRate", &P::Playback::KeyboardNavigation::maximumLocalPreviewRate },
    { "playback.keyboardNavigation.localPreviewDuration", &P::Playback::KeyboardNavigation::localPreviewDuration },
    { "playback.keyboardNavigation.maximumPreviewSliceDuration",
        &P::Playback::KeyboardNavigation::maximumPreviewSliceDuration },
    { "playback.keyboardNavigation.positionFailureRetryDelay",
        &P::Playback::KeyboardNavigation::positionFailureRetryDelay },
    { "playback.keyboardNavigation.hardwareRestorationDelay",
        &P::Playback::KeyboardNavigation::hardwareRestorationDelay },
    { "playback.gesture.normalScrubbingSensitivity", &P::Playback::Gesture::normalSensitivity },
    { "playback.gesture.shiftScrubbingSensitivity", &P::Playback::Gesture::shiftSensitivity },
    { "playback.gesture.commitFrequency", &P::Playback::Gesture::commitFrequency },
    { "playback.gesture.endDelay", &P::Playback::Gesture::endDelay },
    { "playback.seekHistory.settleInterval", &P::Playback::SeekHistory::settleInterval },
    { "playback.approximateSeek.decisionInterval", &P::Playback::ApproximateSeek::decisionInterval },
    { "playback.approximateSeek.percentageToleranceFraction",
        &P::Playback::ApproximateSeek::percentageToleranceFraction },
    { "playback.approximateSeek.standardTolerance", &P::Playback::ApproximateSeek::standardTolerance },
    { "playback.approximateSeek.longTolerance", &P::Playback::ApproximateSeek::longTolerance },
    { "playback.approximateSeek.standardJumpToleranceFraction",
        &P::Playback::ApproximateSeek::standardJumpToleranceFraction },
    { "playback.approximateSeek.longJumpToleranceFraction", &P::Playback::ApproximateSeek::longJumpToleranceFraction },
    { "controls.stripHeight", &P::Controls::stripHeight },
    { "controls.foregroundShadowOpacity", &P::Controls::foregroundShadowOpacity },
    { "controls.foregroundShadowBlurRadius", &P::Controls::foregroundShadowBlurRadius },
    { "controls.playheadSize", &P::Controls::playheadSize },
    { "controls.playheadHoverSize", &P::Controls::playheadHoverSize },
    { "controls.backgroundTopAlpha", &P::Controls::backgroundTopAlpha },
    { "controls.backgroundBottomAlpha", &P::Controls::backgroundBottomAlpha },
    { "controls.playedHighlightAlpha", &P::Controls::playedHighlightAlpha },
    { "controls.playedHighlightFalloff", &P::Controls::playedHighlightFalloff },
    { "controls.progressLineAlpha", &P::Controls::progressLineAlpha },
    { "controls.progressLineFalloff", &P::Controls::progressLineFalloff },
    { "controls.autoHideDelay", &P::Controls::autoHideDelay },
    { "controls.scaleMajorMarkLength", &P::Controls::scaleMajorMarkLength },
    { "controls.scaleMajorMarkOpacity", &P::Controls::scaleMajorMarkOpacity },
    { "controls.scaleMediumMarkLength", &P::Controls::scaleMediumMarkLength },
    { "controls.scaleMediumMarkOpacity", &P::Controls::scaleMediumMarkOpacity },
    { "controls.scaleMinorMarkLength", &P::Controls::scaleMinorMarkLength },
    { "controls.scaleMinorMarkOpacity", &P::Controls::scaleMinorMarkOpacity },
    { "controls.scaleMarksDensityThreshold", &P::Controls::scaleMarksDensityThreshold },
    { "controls.precisionDisplayTimeout", &P::Controls::precisionDisplayTimeout },
    { "controls.statusDisplayTimeout", &P::Controls::statusDisplayTimeout },
    { "controls.transportIconHeight", &P::Controls::transportIconHeight },
    { "controls.transportIconRise", &P::Controls::transportIconRise },
    { "controls.feedbackPlayButtonSpacing", &P::Controls::feedbackPlayButtonSpacing },
    { "controls.statusMinimumWidth", &P::Controls::statusMinimumWidth },
    { "controls.gestureAxisDominanceRatio", &P::Controls::gestureAxisDominanceRatio },
    { "controls.subtitleRiseDuration", &P::Controls::subtitleRiseDuration },
    { "controls.disappearanceDuration", &P::Controls::disappearanceDuration },
    { "controls.cursorHideDelay", &P::Controls::cursorHideDelay },
    { "about.contentWidth", &P::About::contentWidth },
    { "about.horizontalInset", &P::About::horizontalInset },
    { "about.topInset", &P::About::topInset },
    { "about.lineHeight", &P::About::lineHeight },
    { "about.iconSize", &P::About::iconSize },
    { "about.iconSpacing", &P::About::iconSpacing },
    { "about.iconOffsetX", &P::About::iconOffsetX },
    { "about.iconOffsetY", &P::About::iconOffsetY },
    { "about.sectionSpacing", &P::About::sectionSpacing },
    { "about.bottomInset", &P::About::bottomInset },
    { "diagnosticsDisplay.backgroundOpacity", &P::DiagnosticsDisplay::backgroundOpacity },
    { "privacy.shutterGray", &P::Privacy::shutterGray },
    { "privacy.shutterFadeDuration", &P::Privacy::shutterFadeDuration },
    { "volume.step", &P::Volume::step },
    { "volume.largeStep", &P::Volume::largeStep },
    { "volume.fineStep", &P::Volume::fineStep },
    { "volume.minimumAudibleDecibels", &P::Volume::minimumAudibleDecibels },
    { "volume.keyboardMotion.initialStepDuration", &P::Volume::KeyboardMotion::initialStepDuration },
    { "volume.keyboardMotion.continuousStepsPerSecond", &P::Volume::KeyboardMotion::continuousStepsPerSecond },
    { "volume.keyboardMotion.commitFrequency", &P::Volume::KeyboardMotion::commitFrequency },
    { "volume.keyboardMotion.refreshFrequency", &P::Volume::KeyboardMotion::refreshFrequency },
    { "volume.keyboardMotion.easeOutDuration", &P::Volume::KeyboardMotion::easeOutDuration },
    { "volume.gesture.normalVolumeSensitivity", &P::Volume::Gesture::normalSensitivity },
    { "volume.gesture.shiftVolumeSensitivity", &P::Volume::Gesture::shiftSensitivity },
    { "volume.gesture.commitFrequency", &P::Volume::Gesture::commitFrequency },
    { "volume.gesture.endDelay", &P::Volume::Gesture::endDelay },
    { "volume.indicator.rightMargin", &P::Volume::Indicator::rightMargin },
    { "volume.indicator.safeMargin", &P::Volume::Indicator::safeMargin },
    { "volume.indicator.compactContentHeight", &P::Volume::Indicator::compactContentHeight },
    { "volume.indicator.centeredContentHeight", &P::Volume::Indicator::centeredContentHeight },
    { "volume.indicator.translation", &P::Volume::Indicator::translation },
    { "presentation.fullScreenVirtualOutsideEdgeWidth", &P::Presentation::fullScreenVirtualOutsideEdgeWidth },
    { "presentation.fullScreenMenuBarTriggerZoneHeight", &P::Presentation::fullScreenMenuBarTriggerZoneHeight },
    { "presentation.projectionCycleTimeout", &P::Presentation::projectionCycleTimeout },
    { "persistence.checkpointInterval", &P::Persistence::checkpointInterval },
};

// Kept apart from the numbers because the function type differs; the results are converted to
// double when they are compared.
const std::pair<const char*, std::int64_t (*)()> integerAccessors[] = {
    { "playback.keyboardNavigation.reverseFailureThreshold", &P::Playback::KeyboardNavigation::reverseFailureThreshold },
    { "playback.keyboardNavigation.reservedProcessorCount", &P::Playback::KeyboardNavigation::reservedProcessorCount },
    { "persistence.maximumRecentDocumentCount", &P::Persistence::maximumRecentDocumentCount },
    { "playback.decodedFrameCache.byteLimit", &P::Playback::DecodedFrameCache::byteLimit },
};

// Each row covers two keys, the path with .width and the path with .height, so swapped dimensions
// show up as well.
const std::pair<const char*, QSizeF (*)()> sizeAccessors[] = {
    { "window.defaultContentSize", &P::Window::defaultContentSize },
    { "window.minimumSize", &P::Window::minimumSize },
    { "controls.foregroundShadowOffset", &P::Controls::foregroundShadowOffset },
    { "volume.indicator.maximumSize", &P::Volume::Indicator::maximumSize },
};

// These cannot carry distinct numbers, so they take no part in the coverage check and are tested
// by switching on one at a time.
const std::pair<const char*, bool (*)()> booleanAccessors[] = {
    { "playback.keyboardNavigation.pausesForwardSeeksDuringPlayback",
        &P::Playback::KeyboardNavigation::pausesForwardSeeksDuringPlayback },
    { "playback.keyboardNavigation.preservesAudioPitch", &P::Playback::KeyboardNavigation::preservesAudioPitch },
    { "playback.gesture.isEnabledByDefault", &P::Playback::Gesture::isEnabledByDefault },
    { "playback.decodedFrameCache.enabled", &P::Playback::DecodedFrameCache::isEnabled },
    { "controls.showsTitlebarBackground", &P::Controls::showsTitlebarBackground },
    { "controls.usesSystemBackgroundBlur", &P::Controls::usesSystemBackgroundBlur },
    { "controls.scaleMarksAlignToPixels", &P::Controls::scaleMarksAlignToPixels },
    { "controls.scaleShowsFrameMarks", &P::Controls::scaleShowsFrameMarks },
    { "volume.gesture.isEnabledByDefault", &P::Volume::Gesture::isEnabledByDefault },
    { "volume.indicator.animatesTranslation", &P::Volume::Indicator::animatesTranslation },
    { "experimental.estimateFrameNumber", &P::Experimental::estimateFrameNumber },
    { "experimental.stealthModeAvailable", &P::Experimental::stealthModeAvailable },
    { "experimental.soundAnalysisAvailable", &P::Experimental::soundAnalysisAvailable },
    { "experimental.diagnosticsDisplay", &P::Experimental::diagnosticsDisplay },
    { "experimental.playbackDiagnostics", &P::Experimental::playbackDiagnostics },
    { "experimental.automatedPlaybackDiagnostics", &P::Experimental::automatedPlaybackDiagnostics },
};

// Installs the distinct configuration, reads it through each table and the few accessors outside
// them, and ticks off every numeric path it has checked. At the end the ticked paths must equal
// the paths that the walk found.
TEST_F(AppPolicyAccessors, EachAccessorReadsItsOwnKey)
{
    const auto distinct = makeDistinctConfiguration();
    P::replaceConfiguration(distinct.configuration);
    const auto& values = distinct.values;
    std::set<std::string> covered;
    // Compares one answer with the value planted at its path. The assertion returns from this
    // lambda only, so an unknown path is reported, is not counted as covered, and does not stop
    // the remaining checks.
    auto expectValue = [&](const std::string& path, double actual) {
        ASSERT_TRUE(values.contains(path)) << path;
        EXPECT_EQ(actual, values.at(path)) << path;
        // Reached even when the values differ, so a wrong accessor is reported once as a mismatch
        // and not again as missing coverage.
        covered.insert(path);
    };

    for (const auto& accessor : numberAccessors) {
        expectValue(accessor.path, accessor.read());
    }
    for (const auto& [path, read] : integerAccessors) {
        // The planted integers are small, so the conversion to double loses nothing.
        expectValue(path, static_cast<double>(read()));
    }
    for (const auto& [path, read] : sizeAccessors) {
        // One call is made for each dimension, and both must come from the configuration installed
        // above.
        expectValue(std::string(path) + ".width", read().width());
        expectValue(std::string(path) + ".height", read().height());
    }
    // The origin is stored as a width and a height but handed out as a point, so x belongs to
    // .width and y to .height.
    expectValue("diagnosticsDisplay.contentOrigin.width", P::DiagnosticsDisplay::contentOrigin().x());
    expectValue("diagnosticsDisplay.contentOrigin.height", P::DiagnosticsDisplay::contentOrigin().y());
    // The planted lists have exactly one element, so index 0 is both valid and enough to identify
    // the key.
    expectValue("playback.speeds", P::Playback::speeds()[0]);
    expectValue("playback.tracking.speeds", P::Playback::Tracking::speeds()[0]);

    // The expected text is the key's own path, as planted, so the video and audio lists cannot be
    // confused with each other.
    EXPECT_EQ(P::FileAssociations::videoFilenameExtensions()[0], "fileAssociations.videoFilenameExtensions");
    EXPECT_EQ(P::FileAssociations::audioFilenameExtensions()[0], "fileAssociations.audioFilenameExtensions");
    EXPECT_EQ(P::Playback::newMedia(), NewMediaPlaybackPolicy::inheritOutgoingState);

    std::set<std::string> allPaths;
    // Only the paths are needed for the comparison; the values were already checked one by one.
    for (const auto& entry : values) {
        allPaths.insert(entry.first);
    }
    // An unknown path never enters covered, so a difference here means a number in the
    // configuration that nothing above has read.
    EXPECT_EQ(covered, allPaths) << "a number of the document has no accessor checked here";
}

// One switch on at a time, so a boolean accessor wired to another key shows.
TEST_F(AppPolicyAccessors, EachBooleanAccessorReadsItsOwnKey)
{
    // Each switch takes a turn as the only one on, and then all of them are read. With 16 rows
    // that makes 256 checks, and an accessor reading another row's key fails both when its own key
    // is on and when the other one is.
    for (const auto& [hotPath, hotRead] : booleanAccessors) {
        // A fresh copy for each round; the walk below sets every plain boolean leaf anyway, so no
        // switch keeps its built-in value.
        Configuration configuration = P::builtInConfiguration();
        test::forEachLeaf(configuration, "", [&](const std::string& path, auto& field) {
            // Other leaf types are skipped at compile time, which leaves them at their built-in
            // values.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, bool>) {
                // The path is a string, so this compares text and yields true for one leaf and
                // false for the rest.
                field = path == hotPath;
            }
        });
        P::replaceConfiguration(configuration);
        for (const auto& [path, read] : booleanAccessors) {
            // Both paths are character pointers here, and comparing them directly would compare
            // addresses, so one is turned into a string first.
            EXPECT_EQ(read(), std::string(path) == hotPath) << path << " with " << hotPath << " on";
        }
    }
}

// One edit to the built-in configuration together with the answers it should move. Answers not
// named in changes are expected to stay as they were.
struct FallbackCase {
    std::string name;
    std::function<void(Configuration&)> edit;
    // A name must be spelled exactly as in the derived table, because the lookup goes from that
    // table to this map and never the other way.
    std::map<std::string, double> changes; // accessor name → value, where it differs from the built-in answer
};

// Runs each edit against all eleven derived answers, so it shows which key wins and also that an
// edit does not reach an answer it should leave alone.
TEST_F(AppPolicyAccessors, OptionalKeysResolveThroughTheirFallbacks)
{
    // VideoClick{when playing, when paused, shared}, in milliseconds.
    using VideoClick = Configuration::Playback::VideoClick;
    // Static, so the captureless lambdas below can use it.
    static constexpr auto none = std::nullopt;
    // These accessors may answer from a fallback when a key is empty, which is why they are kept
    // out of the one-key tables above.
    const std::map<std::string, double (*)()> derived = {
        { "playing", &P::Playback::VideoClick::waitForDoubleClickWhenPlaying },
        { "paused", &P::Playback::VideoClick::waitForDoubleClickWhenPaused },
        { "topBlur", &P::Controls::backdropTopBlurRadius },
        { "bottomBlur", &P::Controls::backdropBottomBlurRadius },
        { "shadowKnee", &P::Controls::shadowLiftKnee },
        { "highlightKnee", &P::Controls::highlightCompressionKnee },
        { "topBlack", &P::Controls::backdropTopBlackLevel },
        { "topWhite", &P::Controls::backdropTopWhiteLevel },
        { "bottomBlack", &P::Controls::backdropBottomBlackLevel },
        { "bottomWhite", &P::Controls::backdropBottomWhiteLevel },
        { "anchorTimeout", &P::Experimental::automatedPlaybackDiagnosticsStableAnchorTimeout },
    };
    // Must hold the same names as the table above, since a missing one would throw when it is
    // looked up. The click waits are in seconds here although the configuration holds
    // milliseconds.
    const std::map<std::string, double> builtInAnswers = {
        { "playing", 0.2 },
        { "paused", 0 },
        { "topBlur", 20 },
        { "bottomBlur", 40 },
        { "shadowKnee", 0.3 },
        { "highlightKnee", 0.55 },
        { "topBlack", 8 },
        { "topWhite", 208 },
        { "bottomBlack", 2 },
        { "bottomWhite", 240 },
        { "anchorTimeout", 5 },
    };
    // The order of cases does not matter, since each starts again from the built-in configuration.
    // An empty videoClick still gives 0.2 while playing and 0 while paused. A shared wait of 300
    // changes only the playing answer, to 0.3. A negative wait passes through unclamped, -50
    // becoming -0.05, and an anchor timeout of 0 is kept rather than replaced by 5.
    const std::vector<FallbackCase> cases = {
        { "built-in", [](Configuration&) {}, {} },
        { "empty videoClick", [](Configuration& c) { c.playback.videoClick = VideoClick {}; }, {} },
        { "shared wait only", [](Configuration& c) { c.playback.videoClick = VideoClick { none, none, 300 }; },
            { { "playing", 0.3 } } },
        { "present zero beats the shared wait",
            [](Configuration& c) {
                // The fallback depends on whether the key is present, not on whether it is
                // nonzero: the 0 stands and the shared 300 is not used.
                c.playback.videoClick = VideoClick { 0, none, 300 };
            },
            { { "playing", 0 } } },
        { "own waits",
            [](Configuration& c) {
                // Both states have a wait of their own, 150 and 250, so they answer 0.15 and 0.25
                // and the shared 300 shows up nowhere.
                c.playback.videoClick = VideoClick { 150, 250, 300 };
            },
            { { "playing", 0.15 }, { "paused", 0.25 } } },
        { "paused wait alone",
            [](Configuration& c) { c.playback.videoClick = VideoClick { none, 100, none }; },
            { { "paused", 0.1 } } },
        { "negative wait unchanged",
            [](Configuration& c) { c.playback.videoClick = VideoClick { -50, none, none }; },
            { { "playing", -0.05 } } },
        { "shared blur radius", [](Configuration& c) { c.controls.blurRadius = 12; }, { { "topBlur", 12 } } },
        { "own blur radii beat the shared one",
            [](Configuration& c) {
                // On its own, as in the case before, the shared 12 moves the top radius only and
                // the bottom stays at 40. Here both own radii are set, so 12 is not used at all.
                c.controls.blurRadius = 12;
                c.controls.backdropTopBlurRadius = 5;
                c.controls.backdropBottomBlurRadius = 30;
            },
            { { "topBlur", 5 }, { "bottomBlur", 30 } } },
        { "shared levels reach the top only",
            [](Configuration& c) {
                // The bottom levels have no fallback to the shared ones and must still read 2 and
                // 240.
                c.controls.backdropBlackLevel = 16;
                c.controls.backdropWhiteLevel = 220;
            },
            { { "topBlack", 16 }, { "topWhite", 220 } } },
        { "own top levels beat the shared ones",
            [](Configuration& c) {
                // The shared pair would give 16 and 220, as above; the top's own pair takes
                // precedence and gives 4 and 230.
                c.controls.backdropBlackLevel = 16;
                c.controls.backdropWhiteLevel = 220;
                c.controls.backdropTopBlackLevel = 4;
                c.controls.backdropTopWhiteLevel = 230;
            },
            { { "topBlack", 4 }, { "topWhite", 230 } } },
        { "bottom levels",
            [](Configuration& c) {
                // The reverse direction: the bottom's own levels must not change the top, which
                // stays at 8 and 208.
                c.controls.backdropBottomBlackLevel = 1;
                c.controls.backdropBottomWhiteLevel = 250;
            },
            { { "bottomBlack", 1 }, { "bottomWhite", 250 } } },
        { "knees",
            [](Configuration& c) {
                // Two different values, so that accessors with their keys swapped would be
                // noticed.
                c.controls.shadowLiftKnee = 0.4;
                c.controls.highlightCompressionKnee = 0.6;
            },
            { { "shadowKnee", 0.4 }, { "highlightKnee", 0.6 } } },
        { "anchor timeout 0",
            [](Configuration& c) { c.experimental.automatedPlaybackDiagnosticsStableAnchorTimeout = 0; },
            { { "anchorTimeout", 0 } } },
        { "anchor timeout 12",
            [](Configuration& c) { c.experimental.automatedPlaybackDiagnosticsStableAnchorTimeout = 12; },
            { { "anchorTimeout", 12 } } },
    };

    for (const auto& testCase : cases) {
        // Adds the case's name to each failure, as the messages below name only the accessor.
        SCOPED_TRACE(testCase.name);
        // Starting from the built-in values each time keeps one case's edits out of the next.
        Configuration configuration = P::builtInConfiguration();
        testCase.edit(configuration);
        P::replaceConfiguration(configuration);
        for (const auto& [name, read] : derived) {
            const auto change = testCase.changes.find(name);
            // Takes the case's own value where there is one and the built-in answer otherwise,
            // which is how unintended side effects of an edit are caught.
            const double expected = change != testCase.changes.end() ? change->second : builtInAnswers.at(name);
            // Allows for rounding in the last places, since turning milliseconds into seconds need
            // not give exactly the same double as the literal.
            EXPECT_DOUBLE_EQ(read(), expected) << name;
        }
    }
}

// An accessor looks up the configuration at the moment of the call, while a snapshot taken earlier
// keeps the old one alive and unchanged.
TEST_F(AppPolicyAccessors, ReadsFollowAReplacementWhileHeldSnapshotsKeepTheirValues)
{
    // Pins the starting values, so the change seen further down is known to come from the
    // replacement.
    EXPECT_EQ(P::Window::safeMargin(), 10);
    EXPECT_EQ(P::Window::defaultContentSize(), QSizeF(960, 540));
    EXPECT_EQ(P::DiagnosticsDisplay::contentOrigin(), QPointF(10, 30));
    // Taken before the replacement and used after it; this is the snapshot that must not move.
    const auto before = P::currentConfiguration();

    Configuration changed = P::builtInConfiguration();
    changed.window.safeMargin = 33;
    // Two speeds in place of ten, so the old and the new list differ in length as well as in
    // content.
    changed.playback.speeds = { 1, 2 };
    P::replaceConfiguration(changed);

    EXPECT_EQ(P::Window::safeMargin(), 33);
    EXPECT_EQ(P::Playback::speeds().values(), (std::vector<double> { 1, 2 }));
    // Read through the old snapshot: the margin is still 10 although the accessor already answers
    // 33, and the list still has its ten speeds.
    EXPECT_EQ(before->window.safeMargin, 10);
    EXPECT_EQ(before->playback.speeds.size(), 10u);
}

// Compares addresses rather than contents: equal addresses mean that accessor and snapshot share
// one stored vector, while a copy with equal elements would fail.
TEST_F(AppPolicyAccessors, ListsAreHandedOutWithoutCopyingTheirElements)
{
    // Held for the whole test, so the storage whose addresses are compared cannot be released in
    // between.
    const auto snapshot = P::currentConfiguration();
    EXPECT_EQ(&P::Playback::speeds().values(), &snapshot->playback.speeds.values());
    EXPECT_EQ(&P::FileAssociations::audioFilenameExtensions().values(),
        &snapshot->fileAssociations.audioFilenameExtensions.values());
    // Compared with a second call instead of the snapshot: both calls must lead to the same stored
    // vector, not to one built for each call.
    EXPECT_EQ(&P::Playback::menuSpeeds().values(), &P::Playback::menuSpeeds().values());
}

// Readers on other threads take one snapshot; whatever the reload does, each
// snapshot is one whole document.
TEST_F(AppPolicyAccessors, ConcurrentReadersNeverSeeAMixOfTwoDocuments)
{
    // Tells the readers to stop. Atomic, because it is written here while they read it.
    std::atomic<bool> done = false;
    // Counts mismatches rather than asserting inside the threads, so the verdict is given once,
    // after they have finished.
    std::atomic<int> mixed = 0;
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 2; ++reader) {
        // Captures the locals by reference, so the threads must be joined before this test
        // returns.
        readers.emplace_back([&] {
            while (!done.load()) {
                // Both margins have to come from this one snapshot. Two separate accessor calls
                // could fall on either side of a replacement and differ without any fault in the
                // snapshots.
                const auto snapshot = P::currentConfiguration();
                // The writer gives both margins the same number, so a difference means parts of
                // two documents. A reader may run before the first reload, so the two must also be
                // equal in the built-in configuration.
                if (snapshot->window.safeMargin != snapshot->volume.indicator.safeMargin) {
                    ++mixed;
                }
            }
        });
    }
    // The number changes on every round, from 0 to 499, so a mix of any two of these reloads would
    // show as unequal margins.
    for (int reload = 0; reload < 500; ++reload) {
        Configuration configuration = P::builtInConfiguration();
        configuration.window.safeMargin = reload;
        configuration.volume.indicator.safeMargin = reload;
        // Installed only after both margins are set, so the half-edited state stays local to this
        // thread.
        P::replaceConfiguration(configuration);
    }
    // Set after the last reload, so the readers keep running for as long as configurations are
    // being replaced.
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(mixed.load(), 0);
}

// These values are not set through a configuration, so the test does without the fixture.
TEST(AppPolicyConstants, HoldTheirFixedValues)
{
    // The types are part of the check: this limit is 2147483648, one more than a signed 32-bit
    // integer can hold.
    static_assert(std::is_same_v<decltype(P::Playback::ScrubCache::extendedLabByteLimit()), std::int64_t>);
    static_assert(std::is_same_v<decltype(P::Playback::ScrubCache::byteLimit()), std::int64_t>);
    static_assert(std::is_same_v<decltype(P::Controls::playheadHaloOpacity()), float>);
    // The first operand is already 64 bits wide, so adding 1 does not overflow as it would in a
    // 32-bit int.
    EXPECT_EQ(P::Playback::ScrubCache::extendedLabByteLimit(), std::int64_t { 2147483647 } + 1);
    // Comes to 536870912, that is 512 times 1024 times 1024.
    EXPECT_EQ(P::Playback::ScrubCache::byteLimit(), std::int64_t { 512 } * 1024 * 1024);
    // Compared with a float literal on purpose, because the float nearest to 0.3 is not equal to
    // the double 0.3.
    EXPECT_EQ(P::Controls::playheadHaloOpacity(), 0.3f);
    EXPECT_EQ(P::HDR::toneMapping(), "reinhard");
    // These speeds are exact in binary, so comparing the vectors with plain equality is reliable.
    EXPECT_EQ(P::Playback::menuSpeeds().values(), (std::vector<double> { 1.0, 1.25, 1.5, 1.75, 2.0 }));
    // Different labels may share a text: DVO and 2VO both give Dual, SVO and 1VO both give Single.
    // The whole map is compared, so an added label fails here as well.
    EXPECT_EQ(P::Playback::voiceOverLabels(), (std::map<std::string, std::string> {
                                                  { "MVO", "Multi" },
                                                  { "DVO", "Dual" },
                                                  { "2VO", "Dual" },
                                                  { "SVO", "Single" },
                                                  { "1VO", "Single" },
                                              }));
}

} // namespace
