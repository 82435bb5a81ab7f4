#pragma once

#include "Rendering/Colour/ColorLookupState.hpp"
#include "Rendering/Colour/DisplayColorProfile.hpp"
#include "Rendering/Colour/DisplayLookupInput.hpp"
#include "Rendering/Drawing/Texture/FrameTextureDrawingHost.hpp"
#include "Rendering/Drawing/Texture/FrameTextureFit.hpp"
#include "Rendering/Frames/Render/FrameRenderConfiguration.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

class QOpenGLExtraFunctions;

namespace orvan {

// Turns a published frame texture into the pixels of one view: fitted with
// its aspect kept, through the display's colour lookup, and for float
// frames through the tone mapping into the standard range or the screen's
// extended range. Owns the view's colour profile, its lookup texture and
// its programs; programs are built lazily at the first draw that needs
// them (a failed build is tried again at the next such draw) and kept.
//
// Main thread, with the view's drawing context current for every call
// that touches OpenGL.
class FrameTextureDrawing final {
public:
    explicit FrameTextureDrawing(FrameTextureDrawingHost& host);
    FrameTextureDrawing(const FrameTextureDrawing&) = delete;
    FrameTextureDrawing& operator=(const FrameTextureDrawing&) = delete;

    const std::optional<DisplayColorProfile>& displayColorProfile() const { return profile_; }
    const ColorLookupState& colorLookup() const { return colorLookup_; }
    // Stores the profile. When its ICC bytes differ from the old one's, the
    // lookup must be built anew (or is unavailable): true then, and the
    // view redraws when the setting is on.
    bool replaceDisplayColorProfile(std::optional<DisplayColorProfile> profile);

    void drawPublishedTexture(std::uint32_t texture, FrameRenderSize frameSize, float peakNits);

    DisplayLookupInput lookupInput(float peakNits) const;
    bool prepareColorLookupIfNeeded(DisplayLookupInput input);
    bool uploadColorLookup(DisplayLookupInput input);
    bool prepareColorConversionProgram();
    std::uint32_t makeTextureCopyProgram();
    void drawTexture(std::uint32_t texture, FrameTextureFit fit, std::uint32_t program, std::uint32_t lookupTexture,
        float peakNits, double headroom);
    // The HDR uniforms of a program in use; the controls backdrop's programs
    // use this too, and always get the standard-range path.
    void setHDRUniforms(std::uint32_t program, float peakNits, double headroom, std::uint32_t lookupTexture);

    std::uint32_t textureCopyProgram() const { return textureCopyProgram_; }
    std::uint32_t colorConversionProgram() const { return colorConversionProgram_; }
    std::uint32_t hdrProgram() const { return hdrProgram_; }
    std::uint32_t colorLookupTexture() const { return colorLookupTexture_; }

    // Deletes the programs and the lookup texture; the view's context is
    // current (the view is going away).
    void releaseGLObjects();

private:
    QOpenGLExtraFunctions& gl() const;
    bool drawHDR(std::uint32_t texture, FrameTextureFit fit, float peakNits, bool extendedInUse, bool lookupReady);
    void probe(const std::array<int, 4>& viewport, FrameTextureFit fit, float peakNits);
    // False when no program could draw it; `drawnOver` false when nothing
    // more may be drawn over it.
    bool drawFrame(std::uint32_t texture, FrameTextureFit fit, float peakNits, bool extendedInUse, bool lookupReady,
        bool& drawnOver);
    // Texel for pixel on unit 0 while a frame is drawn at exactly its size.
    void bindPixelExactSampler(bool exact);
    // Copies a frame of exactly the viewport's size into it; false when the
    // texture cannot be read as a framebuffer.
    bool copyFrame(std::uint32_t texture, const std::array<int, 4>& viewport);

    FrameTextureDrawingHost& host_;
    std::optional<DisplayColorProfile> profile_ {};
    ColorLookupState colorLookup_ {};
    std::uint32_t colorConversionProgram_ = 0;
    std::uint32_t hdrProgram_ = 0;
    std::uint32_t colorLookupTexture_ = 0;
    std::uint32_t textureCopyProgram_ = 0;
    std::uint32_t pixelExactSampler_ = 0;
    // Reads a slot's texture for the copy; attached only during it. A
    // framebuffer belongs to one context, and the main view draws with two
    // (its widget's and its native surface's).
    std::map<const void*, std::uint32_t> copySources_;
};

} // namespace orvan
