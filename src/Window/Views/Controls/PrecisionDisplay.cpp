/*
 * Keeps what the precision label has to say and turns it into text and a symbol when refresh is
 * called. The tracking rate is stored apart from the content and wins over it, so clearing the
 * rate uncovers whatever content is set by then. An explicit frame number is used until
 * followPlaybackFrame drops it; from then on refresh estimates the number and remembers it as the
 * bound for the next one.
 */
#include "Window/Views/Controls/PrecisionDisplay.hpp"

#include "Diagnostics/Snapshot/DiagnosticsText.hpp"
#include "Shared/NonNumbers.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace orvan {

void PrecisionDisplay::clearFrame()
{
    frameNumber_.reset();
    lastPresentedFrameNumber_.reset();
    frameMotionDirection_.reset();
}

void PrecisionDisplay::showSpeed(double speed)
{
    clearFrame();
    content_ = Content::speed(speed);
}

void PrecisionDisplay::showTracking(double rate)
{
    trackingRate_ = rate;
    clearFrame();
    content_ = Content::none();
}

void PrecisionDisplay::showFrame(std::int64_t number, bool estimatesFrameNumbers)
{
    if (estimatesFrameNumbers) {
        frameNumber_ = number;
        lastPresentedFrameNumber_ = number;
        content_ = Content::frame();
    } else {
        frameNumber_.reset();
        lastPresentedFrameNumber_.reset();
        content_ = Content::none();
    }
    frameMotionDirection_.reset();
}

void PrecisionDisplay::followPlaybackFrame(std::optional<KeyboardNavigationDirection> direction)
{
    // The last presented number stays, as refresh needs it for the bound. The content stays too,
    // so a number shows only if frame content is already set.
    frameNumber_.reset();
    frameMotionDirection_ = direction;
}

void PrecisionDisplay::expire()
{
    clearFrame();
    content_ = Content::none();
}

PrecisionDisplay::Refresh PrecisionDisplay::refresh(const PlaybackState& state, double base, bool estimatesFrameNumbers)
{
    // The sign of the rate shows only in the symbol; the text takes the absolute value.
    if (trackingRate_)
        return { HUDFeedbackText::make(QString::fromStdString(speedText(std::abs(*trackingRate_))),
            QString::fromStdString(trackingSymbol(*trackingRate_, state.speed))) };
    if (content_.kind == Content::Kind::speed)
        return { HUDFeedbackText::make(QString::fromStdString(speedText(content_.speedValue)),
            QStringLiteral("play.fill")) };
    const std::int64_t count = state.estimatedFrameCount.value_or(0);
    // Leaving here keeps the last presented number, so the bound survives a state without a frame
    // count.
    if (content_.kind != Content::Kind::frame || !estimatesFrameNumbers || count <= 0)
        return {};

    std::int64_t frame = 0;
    if (frameNumber_) {
        frame = *frameNumber_;
    } else {
        frame = estimatedFrameNumber(state, base, count);
        // Going forward after frame 120, an estimate of 118 still shows 120 and one of 121 shows
        // 121; going backward the smaller number wins.
        if (lastPresentedFrameNumber_ && frameMotionDirection_)
            frame = *frameMotionDirection_ == KeyboardNavigationDirection::forward
                ? std::max(*lastPresentedFrameNumber_, frame)
                : std::min(*lastPresentedFrameNumber_, frame);
    }
    // An empty optional differs from every number, so the first frame shown counts as a change.
    const bool changed = lastPresentedFrameNumber_ != frame;
    lastPresentedFrameNumber_ = frame;
    return { HUDFeedbackText::make(QString::fromStdString(frameNumberText(frame, count))), changed };
}

std::string PrecisionDisplay::speedText(double speed) { return DiagnosticsText::speed(speed); }

std::string PrecisionDisplay::trackingSymbol(double rate, double preferredSpeed)
{
    // At a playback speed of 1, a rate of -2 gives the fast backward symbol, while a rate of 1
    // does not exceed the speed and gives the forward frame symbol.
    if (preferredSpeed < std::abs(rate))
        return rate < 0 ? "backward.fill" : "forward.fill";
    return rate < 0 ? "backward.frame.fill" : "forward.frame.fill";
}

std::string PrecisionDisplay::frameNumberText(std::int64_t number, std::int64_t count, std::optional<int> digits)
{
    const std::int64_t last = count - 1;
    // The outer maximum comes last because a count of 0 makes the last frame -1, which must still
    // show as 0.
    const std::int64_t shown = std::max<std::int64_t>(std::min(last, number), 0);
    // The count's own width, or the digits asked for, within what a line can hold.
    const int width = digits ? std::clamp(*digits, 0, 32) : std::snprintf(nullptr, 0, "%" PRId64, count);
    char buffer[48];
    // A count of 1200 is four characters wide, so frame 42 becomes "~ 0042". The widest padding,
    // 32, takes 35 bytes with the prefix and the terminator.
    std::snprintf(buffer, sizeof buffer, "~ %0*" PRId64, width, shown);
    return buffer;
}

std::int64_t PrecisionDisplay::estimatedFrameNumber(const PlaybackState& state, double position, std::int64_t count)
{
    const double duration = state.duration;
    // Negated so that a duration that is not a number also ends here, before the division.
    if (!(duration > 0))
        return state.estimatedFrameNumber.value_or(0);
    // The share is spread over 0 to the last frame: 2.5 s of 10 s with 101 frames is 0.25 × 100,
    // frame 25.
    const std::int64_t last = std::max<std::int64_t>(count - 1, 0);
    // Half away from zero; a share that is not a number counts as the start.
    const double frame = std::round(NonNumbers::clamped(position / duration, 0, 1) * static_cast<double>(last));
    return frame >= static_cast<double>(last) ? last : static_cast<std::int64_t>(frame);
}

} // namespace orvan
