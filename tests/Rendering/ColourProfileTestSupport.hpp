/*
 * Serialises LittleCMS profiles into ICC byte vectors that colour tests can publish and compare.
 */
#pragma once

#include "Rendering/Colour/LittleCMSProfiles.hpp"

#include <cstdint>
#include <vector>

namespace orvan::test {

// The ICC bytes of a profile made by LittleCMS.
inline std::vector<std::uint8_t> iccBytes(const LittleCMS::ProfileHandle& profile)
{
    cmsUInt32Number length = 0;
    // With a null buffer LittleCMS only reports the size needed; a null profile, failure or zero
    // size yields an empty vector.
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &length) || length == 0)
        return {};
    std::vector<std::uint8_t> bytes(length);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &length);
    return bytes;
}

inline std::vector<std::uint8_t> sRGBProfileBytes() { return iccBytes(LittleCMS::Profile(cmsCreate_sRGBProfile())); }
inline std::vector<std::uint8_t> displayP3ProfileBytes() { return iccBytes(LittleCMS::displayP3()); }

} // namespace orvan::test
