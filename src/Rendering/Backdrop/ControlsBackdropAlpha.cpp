/*
 * Filters opacity requests: the request is clamped first, then an exact repeat is dropped, then a
 * step of 0.002 or less, unless the old or new value is 0 or 1.
 */
#include "Rendering/Backdrop/ControlsBackdropAlpha.hpp"

#include <cmath>

namespace orvan {

std::optional<double> ControlsBackdropAlpha::update(double current, double requested)
{
    double alpha = 0;
    if (requested > 0)
        alpha = requested < 1 ? requested : 1;
    if (alpha == current)
        return std::nullopt;
    const bool endpoint = alpha == 0 || alpha == 1 || current == 0 || current == 1;
    if (!endpoint && !(std::fabs(alpha - current) > 0.002))
        return std::nullopt;
    return alpha;
}

} // namespace orvan
