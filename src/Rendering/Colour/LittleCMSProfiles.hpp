/*
 * Gives lcms profiles and transforms a single owner that releases them when it goes out of scope.
 */
#pragma once

#include <lcms2.h>

#include <memory>

namespace orvan::LittleCMS {

// Both lcms handle types are plain void pointers, which unique_ptr cannot delete without a deleter
// of its own.
struct CloseProfile {
    void operator()(void* profile) const
    {
        if (profile)
            cmsCloseProfile(profile);
    }
};
struct DeleteTransform {
    void operator()(void* transform) const
    {
        if (transform)
            cmsDeleteTransform(transform);
    }
};

using ProfileHandle = std::unique_ptr<void, CloseProfile>;
using TransformHandle = std::unique_ptr<void, DeleteTransform>;

// Takes ownership: the caller must not close the handle again.
inline ProfileHandle Profile(cmsHPROFILE profile) { return ProfileHandle(profile); }
inline TransformHandle Transform(cmsHTRANSFORM transform) { return TransformHandle(transform); }

// Display P3: P3 primaries, D65 white, the sRGB transfer curve.
ProfileHandle displayP3();

} // namespace orvan::LittleCMS
