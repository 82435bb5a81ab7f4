/*
 * Turns a volume and a container size into the numbers the indicator is drawn and moved with. The
 * presentation methods all start from boundedVolume, so label, level and label position agree for
 * out-of-range input. The frame is computed with y up and flipped at the end, and the transition
 * plans give the offset, alpha and timing at the hidden end of a slide.
 */
#include "Window/Views/HUD/VolumeIndicatorGeometry.hpp"

#include "Policy/AppPolicy.hpp"
#include "Shared/NonNumbers.hpp"

#include <cmath>

namespace orvan {

using NonNumbers::maximum;
using NonNumbers::minimum;

double VolumeIndicatorPresentation::boundedVolume() const
{
    return NonNumbers::clamped(volume, 0, 100);
}

double VolumeIndicatorPresentation::fraction() const
{
    return boundedVolume() / 100;
}

QString VolumeIndicatorPresentation::labelText() const
{
    return QString::number(static_cast<long>(std::lround(boundedVolume()))) + QLatin1Char('%');
}

double VolumeIndicatorPresentation::levelHeight(double height) const
{
    return isMuted ? 0 : fraction() * maximum(height, 0);
}

// The label box must fit inside the gauge, so it travels over the height less its own: at 50% in a
// gauge of 118 it sits at 50, while the level reaches 59.
double VolumeIndicatorPresentation::labelY(double height) const
{
    return fraction() * maximum(height - labelHeight, 0);
}

QRectF VolumeIndicatorGeometry::frame(const QSizeF& container)
{
    namespace Indicator = AppPolicy::Volume::Indicator;
    const double width = maximum(container.width(), 0);
    const double height = maximum(container.height(), 0);
    const double strip = maximum(AppPolicy::Controls::stripHeight(), 0);
    const double safeMargin = NonNumbers::nanAsZero(Indicator::safeMargin());
    const QSizeF maximumSize = Indicator::maximumSize();
    // A bad maximum size gives an empty indicator, never a negative one.
    const double frameWidth = maximum(maximumSize.width(), 0);
    // The smallest of three limits: the room above the strip less both margins, a third of the
    // container, and the policy's maximum.
    const double frameHeight = maximum(
        minimum(maximum(height - strip - 2 * safeMargin, 0), minimum(height / 3, maximumSize.height())), 0);

    // Worked out with y up, as the layout reads most plainly so.
    const double compactCentre = strip + (height - strip) * 0.5;
    const double compact = NonNumbers::nanAsZero(Indicator::compactContentHeight());
    const double centred = NonNumbers::nanAsZero(Indicator::centeredContentHeight());
    // Slides from 0 at the compact height to 1 at the centred height: with 200 and 400, a height
    // of 300 gives 0.5. If the two heights are equal or reversed, 1 avoids the division and
    // centres on the whole container.
    const double blend = centred - compact > 0 ? NonNumbers::clamped((height - compact) / (centred - compact), 0, 1) : 1;
    const double centre = compactCentre + (height * 0.5 - compactCentre) * blend;
    double y = maximum(centre - frameHeight / 2, strip + safeMargin);
    // Applied last, so the top margin wins over clearing the strip when both cannot hold.
    y = minimum(y, height - safeMargin - frameHeight);
    const double x = width - NonNumbers::nanAsZero(Indicator::rightMargin()) - frameWidth;
    return { x, height - y - frameHeight, frameWidth, frameHeight };
}

AnimationCurve curveOf(VolumeIndicatorTransitionTiming timing)
{
    return timing == VolumeIndicatorTransitionTiming::easeIn ? AnimationCurve::easeIn : AnimationCurve::easeOut;
}

VolumeIndicatorTransitionPlan VolumeIndicatorTransitionPlan::appearanceStart(bool translationEnabled)
{
    return { translationEnabled ? NonNumbers::nanAsZero(AppPolicy::Volume::Indicator::translation()) : 0, 0,
        VolumeIndicatorTransitionTiming::easeOut };
}

VolumeIndicatorTransitionPlan VolumeIndicatorTransitionPlan::dismissalTarget(bool translationEnabled)
{
    return { translationEnabled ? NonNumbers::nanAsZero(AppPolicy::Volume::Indicator::translation()) : 0, 0,
        VolumeIndicatorTransitionTiming::easeIn };
}

} // namespace orvan
