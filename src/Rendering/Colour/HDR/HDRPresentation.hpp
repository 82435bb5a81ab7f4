#pragma once

#include <string>

namespace orvan {

// The tone mapping of float frames (linear BT.2020 light, 1.0 at reference
// white) into the standard range or into a screen's extended-range
// headroom: BT.2100 PQ and ICtCp, the BT.2408 intensity roll-off, a gamut
// fit, and a soft knee for standard-range output.
struct HDRPresentation {
    // Nits of a frame value of 1.0.
    static constexpr double referenceWhite = 203.0;

    // The endpoints of the intensity roll-off, PQ-coded: intensities above
    // the knee are compressed so that the content peak lands exactly on
    // what the screen can show. Knee equal to peak: nothing is compressed.
    struct EETF {
        float kneePQ = 0;
        float peakPQ = 0;

        EETF(float peakNits, float headroom);
        bool operator==(const EETF&) const = default;
    };

    // SMPTE ST 2084 inverse EOTF of an absolute luminance, in double.
    static double perceptualQuantizer(double nits);

    // GLSL texts (legacy forms, no version line). `toneMapping` holds the
    // PQ, ICtCp, roll-off and gamut functions with the uniforms "pqRange"
    // and "usesP3"; `functions` is displayRGB, toneMapping and presentRGB
    // with the uniforms "appliesColorLookup", "peakNits" and "headroom";
    // `fragment` is the whole fragment stage of the HDR frame program.
    static const std::string& toneMapping();
    static const std::string& functions();
    static const std::string& fragment();
};

} // namespace orvan
