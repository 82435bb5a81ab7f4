/*
 * Models the policy document as nested plain records whose member initialisers hold the built-in
 * values and whose `fields` templates pair each key with its member. A reader of the document
 * hands `Configuration::fields` a callback. The callback receives one section after another and
 * descends by calling `fields` again on whatever satisfies `Record`, down to numbers, switches,
 * lists and the one enum. The enum travels as text through `rawValue` and its inverse. Optional
 * members keep "absent" apart from a real value, so fallbacks can be chosen later, when the value
 * is read. The records do no range checking.
 */
#pragma once

#include "Policy/ImmutableList.hpp"

#include <QSizeF>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// Whether newly opened media starts playing, or starts paused when the media
// it replaces was loaded and paused.
enum class NewMediaPlaybackPolicy { play,
    inheritOutgoingState };

// The single source of the enum's spelling: the parser below compares against these same strings,
// so the two directions cannot drift apart. The views point at string literals and stay valid for
// the whole run.
constexpr std::string_view rawValue(NewMediaPlaybackPolicy policy)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when one is added.
    switch (policy) {
    case NewMediaPlaybackPolicy::play:
        return "play";
    case NewMediaPlaybackPolicy::inheritOutgoingState:
        return "inheritOutgoingState";
    }
    // Reached only when the policy holds a value outside the named enumerators, for instance after
    // a cast from an integer. It gives every path a result and falls back to the same choice as
    // the built-in `newMedia`.
    return "play";
}

// Only an exact match names a case; "Play" names nothing.
constexpr std::optional<NewMediaPlaybackPolicy> newMediaPlaybackPolicyFromString(std::string_view text)
{
    // The candidates are listed by hand, so a new enumerator has to be added here as well as in
    // `rawValue`; left out, its text would be refused as unknown. For "inheritOutgoingState" the
    // first pass compares with "play" and fails, and the second matches and returns.
    for (auto policy : { NewMediaPlaybackPolicy::play, NewMediaPlaybackPolicy::inheritOutgoingState }) {
        if (text == rawValue(policy)) {
            return policy;
        }
    }
    // Empty text and text in another case end here too. An empty optional leaves the caller to
    // decide whether that is an error or a reason to keep a default, which a silent fallback to
    // `play` would hide.
    return std::nullopt;
}

namespace AppPolicy {

// The policy document's records.
//
// Every record lists its keys once more in `fields`, in document order: the
// decoder walks that list (so the order of reading, and with it which failure
// is reported first, is the document's), and tests walk it to compare the
// shipped document with the built-in values. `fields(record, field)` calls
// `field(key, member)` for each key and stops at the first call that returns
// false; it works on const and non-const records alike.
//
// The default member initialisers are the built-in policy, so
// `Configuration{}` is the policy in force until a document has been read.

struct Size {
    // A bare `Size` is 0 by 0; the sections that hold one give their own pair. Members are filled
    // by position, width first, so swapping these two declarations would silently transpose every
    // built-in size below.
    double width = 0;
    double height = 0;

    // Converts to the Qt type without any check, so a negative or zero extent passes through
    // unchanged.
    QSizeF size() const { return { width, height }; }

    // Compares doubles exactly, with no tolerance, as do the defaulted comparisons of the other
    // records. A NaN in any member makes a record unequal even to its own copy.
    bool operator==(const Size&) const = default;

    // `Self` is deduced from the argument: a const record hands the callback const references,
    // good for comparing or printing, and a mutable one hands out references that can be assigned.
    // One list therefore serves reading and writing.
    template <class Self, class Field>
    static bool fields(Self& self, Field&& field)
    {
        // The `&&` does the early stop: when the callback refuses "width", "height" is never
        // offered and the caller gets false.
        return field("width", self.width) && field("height", self.height);
    }
};

// A new key needs both a member with its built-in value and an entry in that record's `fields`. A
// member missing from `fields` still takes part in `==`, but a walk never reaches it, so it would
// keep its initialiser whatever the document says.
struct Configuration {
    struct Window {
        Size defaultContentSize { 960, 540 };
        Size minimumSize { 240, 120 };
        double audioHeight = 120;
        double maximumDimension = 100000;
        // A share of one rather than a percentage: 0.9 means nine tenths.
        double maximumScreenFraction = 0.9;
        double safeMargin = 10;

        bool operator==(const Window&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            // The two sizes reach the callback as whole `Size` records, not as numbers, so the
            // callback has to descend into them to reach "width" and "height". The others arrive
            // as plain doubles.
            return field("defaultContentSize", self.defaultContentSize)
                && field("minimumSize", self.minimumSize)
                && field("audioHeight", self.audioHeight)
                && field("maximumDimension", self.maximumDimension)
                && field("maximumScreenFraction", self.maximumScreenFraction)
                && field("safeMargin", self.safeMargin);
        }
    };

    struct FileOpening {
        double dragOverlayAlpha = 0.12;

        bool operator==(const FileOpening&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            return field("dragOverlayAlpha", self.dragOverlayAlpha);
        }
    };

    // Lowercase, without the leading dot.
    struct FileAssociations {
        // The initialiser applies only while nothing is assigned to the member. Entries carry no
        // dot, so code comparing them with a file name has to strip it first, and lower the case
        // of the extension.
        ImmutableList<std::string> videoFilenameExtensions {
            "3gp", "avi", "flv", "m2ts", "m4v", "mkv", "mov", "mp4", "mpeg",
            "mpg", "mts", "ogv", "rm", "rmvb", "ts", "vob", "webm", "wmv"
        };
        ImmutableList<std::string> audioFilenameExtensions {
            "aac", "ac3", "aif", "aiff", "ape", "caf", "dts", "flac", "m4a", "mka", "mp2",
            "mp3", "oga", "ogg", "opus", "ra", "tak", "tta", "wav", "wma", "wv"
        };

        bool operator==(const FileAssociations&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            // Each list is passed as one value under one key; its elements are not walked by
            // `fields`.
            return field("videoFilenameExtensions", self.videoFilenameExtensions)
                && field("audioFilenameExtensions", self.audioFilenameExtensions);
        }
    };

    struct Playback {
        // Milliseconds, unlike every other duration of the document.
        struct VideoClick {
            // Optional so that an explicit 0 differs from a missing key. With this at 0 and the
            // shared wait at 300, the playing accessor answers 0 s; with this absent it answers
            // 0.3 s.
            std::optional<double> waitForDoubleClickWhenPlaying;
            std::optional<double> waitForDoubleClickWhenPaused;
            // The shared wait serves only the playing case. An object holding nothing but this key
            // at 300 gives 0.3 s while playing and 0 s while paused.
            std::optional<double> waitForDoubleClick;

            bool operator==(const VideoClick&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                // Absent keys are offered too, as empty optionals, so the callback must accept
                // `std::optional<double>` and be able to leave it empty without reporting a
                // failure.
                return field("waitForDoubleClickWhenPlaying", self.waitForDoubleClickWhenPlaying)
                    && field("waitForDoubleClickWhenPaused", self.waitForDoubleClickWhenPaused)
                    && field("waitForDoubleClick", self.waitForDoubleClick);
            }
        };

        struct Tracking {
            // A separate list from `Playback::speeds`, with its own key inside the "tracking"
            // object. The entries up to 8 do not exceed the built-in `maximumDirectPlaybackRate`;
            // 15 and above do, so changing either value moves that boundary.
            ImmutableList<double> speeds { 0.25, 0.5, 1, 2, 4, 8, 15, 30, 60, 120, 300 };
            double initialStepDuration = 0.2;
            // A rate, not a duration: 8 steps per second is one step every 0.125 s. A document can
            // set it to 0, so the interval must not be computed before the value has been checked.
            double continuousStepsPerSecond = 8;
            double maximumDirectPlaybackRate = 8;

            bool operator==(const Tracking&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("speeds", self.speeds)
                    && field("initialStepDuration", self.initialStepDuration)
                    && field("continuousStepsPerSecond", self.continuousStepsPerSecond)
                    && field("maximumDirectPlaybackRate", self.maximumDirectPlaybackRate);
            }
        };

        struct AudioContinuousPreview {
            double healthCheckInterval = 1;

            bool operator==(const AudioContinuousPreview&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("healthCheckInterval", self.healthCheckInterval);
            }
        };

        struct KeyboardNavigation {
            bool pausesForwardSeeksDuringPlayback = true;
            // In seconds, so 0.2 is 200 ms. The click waits in `VideoClick` use the other unit,
            // and copying a number between the two would be wrong by a factor of a thousand.
            double holdThreshold = 0.2;
            double continuousStepsPerSecond = 10;
            double continuousFramePlaybackSpeed = 0.25;
            // Requests per second; 120 leaves about 8.3 ms between two of them.
            double previewRequestFrequency = 120;
            double singleStepDuration = 0.2;
            double releaseEaseOutDuration = 0.2;
            double maximumLocalPreviewRate = 8;
            double localPreviewDuration = 0.25;
            double maximumPreviewSliceDuration = 1;
            double positionFailureRetryDelay = 1;
            bool preservesAudioPitch = true;
            double hardwareRestorationDelay = 10;
            // Whole numbers are held as 64-bit signed integers, distinct from the doubles around
            // them, so the callback sees a different type for these two keys. Negative values can
            // be represented, and nothing here excludes them.
            std::int64_t reverseFailureThreshold = 3;
            std::int64_t reservedProcessorCount = 2;

            bool operator==(const KeyboardNavigation&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                // The key text is written out separately from the member name, and the compiler
                // checks no link between them. Renaming a member leaves the document format alone;
                // editing a string changes which key is read.
                return field("pausesForwardSeeksDuringPlayback", self.pausesForwardSeeksDuringPlayback)
                    && field("holdThreshold", self.holdThreshold)
                    && field("continuousStepsPerSecond", self.continuousStepsPerSecond)
                    && field("continuousFramePlaybackSpeed", self.continuousFramePlaybackSpeed)
                    && field("previewRequestFrequency", self.previewRequestFrequency)
                    && field("singleStepDuration", self.singleStepDuration)
                    && field("releaseEaseOutDuration", self.releaseEaseOutDuration)
                    && field("maximumLocalPreviewRate", self.maximumLocalPreviewRate)
                    && field("localPreviewDuration", self.localPreviewDuration)
                    && field("maximumPreviewSliceDuration", self.maximumPreviewSliceDuration)
                    && field("positionFailureRetryDelay", self.positionFailureRetryDelay)
                    && field("preservesAudioPitch", self.preservesAudioPitch)
                    && field("hardwareRestorationDelay", self.hardwareRestorationDelay)
                    && field("reverseFailureThreshold", self.reverseFailureThreshold)
                    && field("reservedProcessorCount", self.reservedProcessorCount);
            }
        };

        struct Gesture {
            bool isEnabledByDefault = true;
            // The key and member carry the word "Scrubbing", while the accessor is plain
            // `normalSensitivity()`. The volume gesture has different keys for the same accessor
            // name, so the two objects are not interchangeable in a document.
            double normalScrubbingSensitivity = 0.1;
            double shiftScrubbingSensitivity = 0.4;
            // Commits per second, about one every 33 ms. The volume gesture's built-in value for
            // the same key is 0, so code shared by both has to cope with zero.
            double commitFrequency = 30;
            double endDelay = 0.15;

            bool operator==(const Gesture&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("isEnabledByDefault", self.isEnabledByDefault)
                    && field("normalScrubbingSensitivity", self.normalScrubbingSensitivity)
                    && field("shiftScrubbingSensitivity", self.shiftScrubbingSensitivity)
                    && field("commitFrequency", self.commitFrequency)
                    && field("endDelay", self.endDelay);
            }
        };

        struct SeekHistory {
            double settleInterval = 2;

            bool operator==(const SeekHistory&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("settleInterval", self.settleInterval);
            }
        };

        struct ApproximateSeek {
            double decisionInterval = 0.1;
            // A fraction despite the word "percentage" in the name: 0.005 is half of one percent,
            // and writing 0.5 here would mean one half.
            double percentageToleranceFraction = 0.005;
            // This tolerance and the next are absolute amounts, whereas the two jump tolerances
            // below are fractions. With a jump of 5, the built-in 0.2 gives 1, equal to this
            // value; with a jump of 30, 0.1 gives 3, equal to `longTolerance`.
            double standardTolerance = 1;
            double longTolerance = 3;
            double standardJumpToleranceFraction = 0.2;
            double longJumpToleranceFraction = 0.1;

            bool operator==(const ApproximateSeek&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("decisionInterval", self.decisionInterval)
                    && field("percentageToleranceFraction", self.percentageToleranceFraction)
                    && field("standardTolerance", self.standardTolerance)
                    && field("longTolerance", self.longTolerance)
                    && field("standardJumpToleranceFraction", self.standardJumpToleranceFraction)
                    && field("longJumpToleranceFraction", self.longJumpToleranceFraction);
            }
        };

        // The program's own cache of decoded pictures, which stands in for
        // an engine without a scrub cache; bytes.
        struct DecodedFrameCache {
            // The document key is "enabled", although the accessor is called `isEnabled()`.
            bool enabled = true;
            // 64 MiB: 64 × 1024 × 1024 = 67108864. The 64-bit type lets a document name budgets
            // beyond 2 GiB without overflow.
            std::int64_t byteLimit = 67108864;

            bool operator==(const DecodedFrameCache&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("enabled", self.enabled) && field("byteLimit", self.byteLimit);
            }
        };

        NewMediaPlaybackPolicy newMedia = NewMediaPlaybackPolicy::play;
        // The whole object may be missing, which is not the same state as an object with no keys
        // in it. Both give 0.2 s while playing and 0 s while paused, but they compare unequal,
        // since an empty optional never equals one that holds a value.
        std::optional<VideoClick> videoClick;
        double standardSeek = 5;
        double longSeek = 30;
        double minimumSeek = 1;
        // One sixtieth, to double precision. Of a 300 s duration it is 5 s, the same as
        // `standardSeek`; the 0.1 below gives 30 s at that same duration, the same as `longSeek`.
        // Changing a step without its fraction moves the two crossing points apart.
        double maximumStandardSeekFraction = 0.016666666666666666;
        double maximumLongSeekFraction = 0.1;
        ImmutableList<double> speeds { 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3 };
        Tracking tracking;
        AudioContinuousPreview audioContinuousPreview;
        KeyboardNavigation keyboardNavigation;
        Gesture gesture;
        SeekHistory seekHistory;
        ApproximateSeek approximateSeek;
        DecodedFrameCache decodedFrameCache;

        // Defaulted comparison needs `==` on every member type, so each nested record declares its
        // own; dropping one would delete this operator and, through it, that of `Configuration`.
        bool operator==(const Playback&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            // The only key whose member is an enum. A callback that reads text has to translate it
            // through `newMediaPlaybackPolicyFromString` or an equivalent, and treat an unknown
            // name as its own kind of failure.
            return field("newMedia", self.newMedia)
                && field("videoClick", self.videoClick)
                && field("standardSeek", self.standardSeek)
                && field("longSeek", self.longSeek)
                && field("minimumSeek", self.minimumSeek)
                && field("maximumStandardSeekFraction", self.maximumStandardSeekFraction)
                && field("maximumLongSeekFraction", self.maximumLongSeekFraction)
                && field("speeds", self.speeds)
                && field("tracking", self.tracking)
                && field("audioContinuousPreview", self.audioContinuousPreview)
                && field("keyboardNavigation", self.keyboardNavigation)
                && field("gesture", self.gesture)
                && field("seekHistory", self.seekHistory)
                && field("approximateSeek", self.approximateSeek)
                && field("decodedFrameCache", self.decodedFrameCache);
        }
    };

    // The optional keys stay absent here; the accessors resolve them.
    struct Controls {
        double stripHeight = 60;
        double foregroundShadowOpacity = 0.8;
        double foregroundShadowBlurRadius = 2;
        Size foregroundShadowOffset { 0, 1 };
        bool showsTitlebarBackground = false;
        double playheadSize = 5;
        double playheadHoverSize = 7;
        double backgroundTopAlpha = 0.1;
        double backgroundBottomAlpha = 0;
        // Feeds the top radius only. With this alone set to 12, the top answers 12 while the
        // bottom stays at its own default of 40.
        std::optional<double> blurRadius;
        std::optional<double> backdropTopBlurRadius;
        std::optional<double> backdropBottomBlurRadius;
        bool usesSystemBackgroundBlur = false;
        std::optional<double> shadowLiftKnee;
        std::optional<double> highlightCompressionKnee;
        // This and the white level below are shared keys with the same one-sided reach: a black
        // level of 16 given only here makes the top 16 and leaves the bottom at 2. A value in
        // `backdropTopBlackLevel` wins over it, even when that value is 0.
        std::optional<double> backdropBlackLevel;
        std::optional<double> backdropWhiteLevel;
        std::optional<double> backdropTopBlackLevel;
        std::optional<double> backdropTopWhiteLevel;
        std::optional<double> backdropBottomBlackLevel;
        std::optional<double> backdropBottomWhiteLevel;
        double playedHighlightAlpha = 0.1;
        double playedHighlightFalloff = 200;
        double progressLineAlpha = 1;
        double progressLineFalloff = 200;
        double autoHideDelay = 3;
        double scaleMajorMarkLength = 8;
        double scaleMajorMarkOpacity = 0.8;
        double scaleMediumMarkLength = 8;
        double scaleMediumMarkOpacity = 0.2;
        double scaleMinorMarkLength = 4;
        double scaleMinorMarkOpacity = 0.2;
        double scaleMarksDensityThreshold = 3;
        bool scaleMarksAlignToPixels = true;
        bool scaleShowsFrameMarks = false;
        double precisionDisplayTimeout = 2;
        double statusDisplayTimeout = 2;
        double transportIconHeight = 28;
        double transportIconRise = 2;
        double feedbackPlayButtonSpacing = 20;
        double statusMinimumWidth = 40;
        double gestureAxisDominanceRatio = 1.5;
        double subtitleRiseDuration = 0.2;
        double disappearanceDuration = 0.333;
        double cursorHideDelay = 2;

        bool operator==(const Controls&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            // The optional backdrop keys sit among the plain ones because position in this chain
            // is document order. Grouping them by type would change which failure is reported
            // first when a document has several.
            return field("stripHeight", self.stripHeight)
                && field("foregroundShadowOpacity", self.foregroundShadowOpacity)
                && field("foregroundShadowBlurRadius", self.foregroundShadowBlurRadius)
                && field("foregroundShadowOffset", self.foregroundShadowOffset)
                && field("showsTitlebarBackground", self.showsTitlebarBackground)
                && field("playheadSize", self.playheadSize)
                && field("playheadHoverSize", self.playheadHoverSize)
                && field("backgroundTopAlpha", self.backgroundTopAlpha)
                && field("backgroundBottomAlpha", self.backgroundBottomAlpha)
                && field("blurRadius", self.blurRadius)
                && field("backdropTopBlurRadius", self.backdropTopBlurRadius)
                && field("backdropBottomBlurRadius", self.backdropBottomBlurRadius)
                && field("usesSystemBackgroundBlur", self.usesSystemBackgroundBlur)
                && field("shadowLiftKnee", self.shadowLiftKnee)
                && field("highlightCompressionKnee", self.highlightCompressionKnee)
                && field("backdropBlackLevel", self.backdropBlackLevel)
                && field("backdropWhiteLevel", self.backdropWhiteLevel)
                && field("backdropTopBlackLevel", self.backdropTopBlackLevel)
                && field("backdropTopWhiteLevel", self.backdropTopWhiteLevel)
                && field("backdropBottomBlackLevel", self.backdropBottomBlackLevel)
                && field("backdropBottomWhiteLevel", self.backdropBottomWhiteLevel)
                && field("playedHighlightAlpha", self.playedHighlightAlpha)
                && field("playedHighlightFalloff", self.playedHighlightFalloff)
                && field("progressLineAlpha", self.progressLineAlpha)
                && field("progressLineFalloff", self.progressLineFalloff)
                && field("autoHideDelay", self.autoHideDelay)
                && field("scaleMajorMarkLength", self.scaleMajorMarkLength)
                && field("scaleMajorMarkOpacity", self.scaleMajorMarkOpacity)
                && field("scaleMediumMarkLength", self.scaleMediumMarkLength)
                && field("scaleMediumMarkOpacity", self.scaleMediumMarkOpacity)
                && field("scaleMinorMarkLength", self.scaleMinorMarkLength)
                && field("scaleMinorMarkOpacity", self.scaleMinorMarkOpacity)
                && field("scaleMarksDensityThreshold", self.scaleMarksDensityThreshold)
                && field("scaleMarksAlignToPixels", self.scaleMarksAlignToPixels)
                && field("scaleShowsFrameMarks", self.scaleShowsFrameMarks)
                && field("precisionDisplayTimeout", self.precisionDisplayTimeout)
                && field("statusDisplayTimeout", self.statusDisplayTimeout)
                && field("transportIconHeight", self.transportIconHeight)
                && field("transportIconRise", self.transportIconRise)
                && field("feedbackPlayButtonSpacing", self.feedbackPlayButtonSpacing)
                && field("statusMinimumWidth", self.statusMinimumWidth)
                && field("gestureAxisDominanceRatio", self.gestureAxisDominanceRatio)
                && field("subtitleRiseDuration", self.subtitleRiseDuration)
                && field("disappearanceDuration", self.disappearanceDuration)
                && field("cursorHideDelay", self.cursorHideDelay);
        }
    };

    // Lengths of the About panel's layout.
    struct About {
        double contentWidth = 320;
        double horizontalInset = 24;
        double topInset = 48;
        double lineHeight = 18;
        double iconSize = 40;
        double iconSpacing = 16;
        double iconOffsetX = 0;
        double iconOffsetY = 0;
        double sectionSpacing = 28;
        double bottomInset = 28;

        bool operator==(const About&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            return field("contentWidth", self.contentWidth)
                && field("horizontalInset", self.horizontalInset)
                && field("topInset", self.topInset)
                && field("lineHeight", self.lineHeight)
                && field("iconSize", self.iconSize)
                && field("iconSpacing", self.iconSpacing)
                && field("iconOffsetX", self.iconOffsetX)
                && field("iconOffsetY", self.iconOffsetY)
                && field("sectionSpacing", self.sectionSpacing)
                && field("bottomInset", self.bottomInset);
        }
    };

    struct DiagnosticsDisplay {
        double backgroundOpacity = 0.94;
        // A position stored in a `Size`, so the document spells it "width" and "height". The
        // built-in pair means x = 10 and y = 30.
        Size contentOrigin { 10, 30 };

        bool operator==(const DiagnosticsDisplay&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            return field("backgroundOpacity", self.backgroundOpacity)
                && field("contentOrigin", self.contentOrigin);
        }
    };

    struct Privacy {
        double shutterGray = 0.12;
        double shutterFadeDuration = 0.2;

        bool operator==(const Privacy&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            return field("shutterGray", self.shutterGray)
                && field("shutterFadeDuration", self.shutterFadeDuration);
        }
    };

    // Steps are in displayed volume, on which 100 is full volume.
    struct Volume {
        struct KeyboardMotion {
            double initialStepDuration = 0.2;
            double continuousStepsPerSecond = 10;
            // Lower than `refreshFrequency`: at 10 against 60 per second, six refreshes fall
            // within one commit period. The two are independent keys, and nothing here keeps them
            // in that order.
            double commitFrequency = 10;
            double refreshFrequency = 60;
            double easeOutDuration = 0.2;

            bool operator==(const KeyboardMotion&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("initialStepDuration", self.initialStepDuration)
                    && field("continuousStepsPerSecond", self.continuousStepsPerSecond)
                    && field("commitFrequency", self.commitFrequency)
                    && field("refreshFrequency", self.refreshFrequency)
                    && field("easeOutDuration", self.easeOutDuration);
            }
        };

        // Shaped like the playback gesture, but its sensitivity keys are its own.
        struct Gesture {
            bool isEnabledByDefault = true;
            double normalVolumeSensitivity = 0.2;
            double shiftVolumeSensitivity = 0.8;
            // Zero is the built-in value, not merely a possible one, so turning this into an
            // interval by plain division would give infinity under the default policy. Consumers
            // have to treat zero as a case of its own.
            double commitFrequency = 0;
            double endDelay = 0.15;

            bool operator==(const Gesture&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("isEnabledByDefault", self.isEnabledByDefault)
                    && field("normalVolumeSensitivity", self.normalVolumeSensitivity)
                    && field("shiftVolumeSensitivity", self.shiftVolumeSensitivity)
                    && field("commitFrequency", self.commitFrequency)
                    && field("endDelay", self.endDelay);
            }
        };

        struct Indicator {
            Size maximumSize { 60, 100 };
            double rightMargin = 10;
            double safeMargin = 10;
            double compactContentHeight = 120;
            double centeredContentHeight = 300;
            double translation = 10;
            bool animatesTranslation = true;

            bool operator==(const Indicator&) const = default;

            template <class Self, class Field>
            static bool fields(Self& self, Field&& field)
            {
                return field("maximumSize", self.maximumSize)
                    && field("rightMargin", self.rightMargin)
                    && field("safeMargin", self.safeMargin)
                    && field("compactContentHeight", self.compactContentHeight)
                    && field("centeredContentHeight", self.centeredContentHeight)
                    && field("translation", self.translation)
                    && field("animatesTranslation", self.animatesTranslation);
            }
        };

        // At 5 per step the full range from 0 to 100 takes 20 steps; `largeStep` covers it in 5
        // and `fineStep` in 100.
        double step = 5;
        double largeStep = 20;
        double fineStep = 1;
        // Negative because decibels are counted down from full level at 0 dB. As an amplitude
        // ratio, -58 dB is 10^(-58/20), about 0.0013.
        double minimumAudibleDecibels = -58;
        KeyboardMotion keyboardMotion;
        // Inside `Volume` the name `Gesture` means the record nested just above, not
        // `Playback::Gesture`; they are unrelated types and cannot be assigned to each other.
        Gesture gesture;
        Indicator indicator;

        bool operator==(const Volume&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            return field("step", self.step)
                && field("largeStep", self.largeStep)
                && field("fineStep", self.fineStep)
                && field("minimumAudibleDecibels", self.minimumAudibleDecibels)
                && field("keyboardMotion", self.keyboardMotion)
                && field("gesture", self.gesture)
                && field("indicator", self.indicator);
        }
    };

    struct Presentation {
        double fullScreenVirtualOutsideEdgeWidth = 1;
        double fullScreenMenuBarTriggerZoneHeight = 1;
        double projectionCycleTimeout = 1;

        bool operator==(const Presentation&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            return field("fullScreenVirtualOutsideEdgeWidth", self.fullScreenVirtualOutsideEdgeWidth)
                && field("fullScreenMenuBarTriggerZoneHeight", self.fullScreenMenuBarTriggerZoneHeight)
                && field("projectionCycleTimeout", self.projectionCycleTimeout);
        }
    };

    struct Persistence {
        double checkpointInterval = 10;
        // Signed, so a negative count from a document arrives here as it is and would turn into a
        // huge number if converted to an unsigned size without a check.
        std::int64_t maximumRecentDocumentCount = 10;

        bool operator==(const Persistence&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            return field("checkpointInterval", self.checkpointInterval)
                && field("maximumRecentDocumentCount", self.maximumRecentDocumentCount);
        }
    };

    // Every switch is off unless a document turns it on.
    struct Experimental {
        bool estimateFrameNumber = false;
        bool stealthModeAvailable = false;
        bool soundAnalysisAvailable = false;
        bool diagnosticsDisplay = false;
        bool playbackDiagnostics = false;
        bool automatedPlaybackDiagnostics = false;
        // Left empty rather than initialised to 5, because the default belongs to the accessor.
        // Comparing records can therefore tell a document that omits the key from one that spells
        // out 5.
        std::optional<double> automatedPlaybackDiagnosticsStableAnchorTimeout;

        bool operator==(const Experimental&) const = default;

        template <class Self, class Field>
        static bool fields(Self& self, Field&& field)
        {
            return field("estimateFrameNumber", self.estimateFrameNumber)
                && field("stealthModeAvailable", self.stealthModeAvailable)
                && field("soundAnalysisAvailable", self.soundAnalysisAvailable)
                && field("diagnosticsDisplay", self.diagnosticsDisplay)
                && field("playbackDiagnostics", self.playbackDiagnostics)
                && field("automatedPlaybackDiagnostics", self.automatedPlaybackDiagnostics)
                && field("automatedPlaybackDiagnosticsStableAnchorTimeout",
                    self.automatedPlaybackDiagnosticsStableAnchorTimeout);
        }
    };

    // Each section is held by value, so copying a `Configuration` gives an independent record, and
    // a section missing from a document can simply keep these initialisers.
    Window window;
    FileOpening fileOpening;
    FileAssociations fileAssociations;
    Playback playback;
    Controls controls;
    About about;
    DiagnosticsDisplay diagnosticsDisplay;
    Privacy privacy;
    Volume volume;
    Presentation presentation;
    Persistence persistence;
    Experimental experimental;

    bool operator==(const Configuration&) const = default;

    template <class Self, class Field>
    static bool fields(Self& self, Field&& field)
    {
        // A false from any nested walk has to be passed up by the callback to stop this chain as
        // well. If it refuses something within "playback", "controls" and the later sections are
        // never visited. A callback that writes as it goes has by then changed the earlier
        // members, so the partly filled record must not be put in force.
        return field("window", self.window)
            && field("fileOpening", self.fileOpening)
            && field("fileAssociations", self.fileAssociations)
            && field("playback", self.playback)
            && field("controls", self.controls)
            && field("about", self.about)
            && field("diagnosticsDisplay", self.diagnosticsDisplay)
            && field("privacy", self.privacy)
            && field("volume", self.volume)
            && field("presentation", self.presentation)
            && field("persistence", self.persistence)
            && field("experimental", self.experimental);
    }
};

// A type read from a JSON object through its `fields` list: the configuration,
// each section, each nested object and the size.
template <class T>
concept Record = requires(T& record)
{
    {
        // The probe is a callback that accepts any member type and returns true; the expression is
        // only checked for validity and for a `bool` result, and never runs. `Size` and
        // `Configuration` qualify, while `double`, lists and optionals have no such function and
        // do not, which lets a decoder choose between descending and reading a value.
        T::fields(record, [](std::string_view, auto&) { return true; })
        } -> std::same_as<bool>;
};

// The policy in force until a document has been read. Made once, on first
// use, and never changed.
const Configuration& builtInConfiguration();

} // namespace AppPolicy
} // namespace orvan
