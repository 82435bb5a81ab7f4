#pragma once

#include "Playback/Model/PlaybackState.hpp"
#include "Playback/Model/Positioning/KeyboardNavigationDirection.hpp"
#include "Window/Views/HUD/HUDFeedbackText.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// What the control strip's precision label says: the playback speed after a
// speed change, the tracking rate while tracking, or the frame number while
// stepping through frames, explicit or estimated from the position. An
// estimated number may be held to one direction of motion, so it never runs
// against the way the frames are going. Pure: the strip asks it for the text
// of its state and base position, and fades the label itself.
class PrecisionDisplay final {
public:
    // What the label shows while no tracking rate is set.
    struct Content {
        enum class Kind { speed,
            none,
            frame };

        static constexpr Content speed(double value) { return { Kind::speed, value }; }
        static constexpr Content none() { return { Kind::none, 0 }; }
        static constexpr Content frame() { return { Kind::frame, 0 }; }

        Kind kind = Kind::none;
        // The speed of a `speed` content.
        double speedValue = 0;

        bool operator==(const Content&) const = default;
    };

    struct Refresh {
        HUDText text;
        // An estimated or explicit frame number other than the last one shown.
        bool presentedFrameChanged = false;
    };

    void showSpeed(double speed);
    void showTracking(double rate);
    void clearTracking() { trackingRate_.reset(); }
    // With frame numbers off, no number shows at all.
    void showFrame(std::int64_t number, bool estimatesFrameNumbers);
    // The number is estimated from the position from now on, and moves only
    // in the direction, when one is given.
    void followPlaybackFrame(std::optional<KeyboardNavigationDirection> direction);
    void setContent(Content content) { content_ = content; }
    // A fade ran out: the label empties; a tracking rate stays.
    void expire();

    // The label's text for the state at the base position. Remembers the
    // frame number it shows.
    Refresh refresh(const PlaybackState& state, double base, bool estimatesFrameNumbers);

    Content content() const { return content_; }
    std::optional<double> trackingRate() const { return trackingRate_; }
    std::optional<std::int64_t> frameNumber() const { return frameNumber_; }
    std::optional<std::int64_t> lastPresentedFrameNumber() const { return lastPresentedFrameNumber_; }
    std::optional<KeyboardNavigationDirection> frameMotionDirection() const { return frameMotionDirection_; }

    // "2×" for whole numbers, "1.5×" otherwise.
    static std::string speedText(double speed);
    // The fast-motion symbol when tracking outruns the playback speed, the
    // frame-by-frame one otherwise; backward for a negative rate.
    static std::string trackingSymbol(double rate, double preferredSpeed);
    // "~ 0042": the number within the count, zero-padded to the digits given,
    // else to the width of the count.
    static std::string frameNumberText(std::int64_t number, std::int64_t count, std::optional<int> digits = {});
    // The zero-based frame at the position, by its share of the duration; a
    // state without a duration gives its own estimate, or 0.
    static std::int64_t estimatedFrameNumber(const PlaybackState& state, double position, std::int64_t count);

private:
    void clearFrame();

    Content content_;
    std::optional<double> trackingRate_;
    std::optional<std::int64_t> frameNumber_;
    std::optional<std::int64_t> lastPresentedFrameNumber_;
    std::optional<KeyboardNavigationDirection> frameMotionDirection_;
};

} // namespace orvan
