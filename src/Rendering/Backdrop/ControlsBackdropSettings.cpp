/*
 * Copies the policy into a plain struct, one accessor call per field, so that whatever is computed
 * from the result works from the same values.
 */
#include "Rendering/Backdrop/ControlsBackdropSettings.hpp"

#include "Policy/AppPolicy.hpp"

namespace orvan {

ControlsBackdropSettings ControlsBackdropSettings::current()
{
    namespace Controls = AppPolicy::Controls;
    // Designated initialisers have to follow the declaration order, so moving a field in the
    // struct means moving it here.
    return { .usesSystemBackgroundBlur = Controls::usesSystemBackgroundBlur(),
        .stripHeight = Controls::stripHeight(),
        .topBlurRadius = Controls::backdropTopBlurRadius(),
        .bottomBlurRadius = Controls::backdropBottomBlurRadius(),
        .highlightCompressionKnee = Controls::highlightCompressionKnee(),
        .shadowLiftKnee = Controls::shadowLiftKnee(),
        .topBlackLevel = Controls::backdropTopBlackLevel(),
        .topWhiteLevel = Controls::backdropTopWhiteLevel(),
        .bottomBlackLevel = Controls::backdropBottomBlackLevel(),
        .bottomWhiteLevel = Controls::backdropBottomWhiteLevel() };
}

} // namespace orvan
