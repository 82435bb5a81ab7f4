/*
 * Turns the picture's geometry and the strip's visibility into a subtitle lift. Each call of
 * offset() scales the full lift by the animated fraction in motion and compares the result with
 * the last one handed out. Both survive between calls, so an animation advances only as offset()
 * is called again, with times from one clock.
 */
#include "Presentation/SubtitleControlAvoidance.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"

namespace orvan {

namespace {

// The height of the displayed picture in the engine's subtitle units.
constexpr double subtitleUnitsPerPicture = 720;

bool isSameRecipient(const SubtitleControlAvoidance::Recipient& a, const SubtitleControlAvoidance::Recipient& b)
{
    // Equal ownership means neither orders before the other; this still works once the playback is
    // gone, without locking the pointers.
    return !a.owner_before(b) && !b.owner_before(a);
}

double cubed(double value) { return value * value * value; }

} // namespace

double SubtitleControlAvoidance::Motion::value(double at) const
{
    double progress = 1;
    // Skips the division for a zero duration, leaving progress at 1.
    if (duration > 0) {
        progress = NonNumbers::clamped((at - beganAt) / duration, 0, 1);
    }
    double eased = 0;
    // Halfway through, a rise is already at 0.875; a sinking motion has covered 0.0625 of its way
    // after a quarter of the time.
    if (origin < destination) {
        eased = 1 - cubed(1 - progress);
    } else {
        eased = progress < 0.5 ? 4 * cubed(progress) : 1 - cubed(2 - 2 * progress) / 2;
    }
    return NonNumbers::finiteOr(origin + (destination - origin) * eased, 0);
}

double SubtitleControlAvoidance::fullOffset(const QSizeF& viewport, const std::optional<QSizeF>& videoSize,
    double stripHeight)
{
    // The negated comparisons also turn away NaN sizes.
    if (!(viewport.width() > 0 && viewport.height() > 0) || !videoSize
        || !(videoSize->width() > 0 && videoSize->height() > 0)) {
        return 0;
    }
    const double heightScale = viewport.height() / videoSize->height();
    const double widthScale = viewport.width() / videoSize->width();
    const double displayedHeight = (heightScale < widthScale ? heightScale : widthScale) * videoSize->height();
    // A 1600x900 video in a 1000x800 viewport shows 562.5 high with bars of 118.75; a strip of 150
    // overlaps it by 31.25, which gives 40 units.
    const double overlap = stripHeight - (viewport.height() - displayedHeight) / 2;
    if (!(displayedHeight > 0) || !(overlap >= 0)) {
        return 0;
    }
    return NonNumbers::finiteOr(overlap * subtitleUnitsPerPicture / displayedHeight, 0);
}

void SubtitleControlAvoidance::settle(bool controlsShown)
{
    const double shown = controlsShown ? 1 : 0;
    motion = { shown, shown, 0, 0 };
    lastSubmission.reset();
}

std::optional<double> SubtitleControlAvoidance::offset(bool controlsShown, const QSizeF& viewport,
    const std::optional<QSizeF>& videoSize, const Recipient& recipient, double at)
{
    const double target = controlsShown ? 1 : 0;
    if (motion.destination != target) {
        const double duration = controlsShown ? AppPolicy::Controls::subtitleRiseDuration()
                                              : AppPolicy::Controls::disappearanceDuration();
        // The old motion is evaluated before it is replaced, so a reversal midway starts without a
        // jump.
        motion = { motion.value(at), target, at, duration };
    }
    const double value = fullOffset(viewport, videoSize, AppPolicy::Controls::stripHeight()) * motion.value(at);
    if (lastSubmission && isSameRecipient(lastSubmission->recipient, recipient) && lastSubmission->offset == value) {
        return std::nullopt;
    }
    lastSubmission = Submission { recipient, value };
    return value;
}

} // namespace orvan
