/*
 * Builds a Display P3 profile in memory with lcms, returning an empty handle if the tone curve
 * cannot be made.
 */
#include "Rendering/Colour/LittleCMSProfiles.hpp"

namespace orvan::LittleCMS {

ProfileHandle displayP3()
{
    const cmsCIExyY white { 0.3127, 0.3290, 1.0 };
    const cmsCIExyYTRIPLE primaries { { 0.680, 0.320, 1.0 }, { 0.265, 0.690, 1.0 }, { 0.150, 0.060, 1.0 } };
    // The sRGB curve as lcms's parametric type 4.
    const cmsFloat64Number parameters[5] = { 2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045 };
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    if (!curve)
        return nullptr;
    cmsToneCurve* curves[3] = { curve, curve, curve };
    ProfileHandle profile(cmsCreateRGBProfile(&white, &primaries, curves));
    // The profile holds its own copies of the curve. It is freed once, although the array names it
    // three times.
    cmsFreeToneCurve(curve);
    return profile;
}

} // namespace orvan::LittleCMS
