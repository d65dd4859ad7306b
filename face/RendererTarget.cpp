#include "face/RendererTarget.h"

#include "face/LayerCache.h"
#include "rk/RendererAccess.h"

#include <cmath>
#include <cstdint>

namespace
{

/** Whether the renderer copies a picture drawn through `t` rather than resampling it, as it
    judges that: no turn or stretch beyond its tolerance, and a move within an eighth of a pixel
    (in 1/256 steps, truncated) of a whole pixel. */
bool rendererCopies (const juce::AffineTransform& t)
{
    constexpr float tolerance = 0.002f;
    if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance || std::abs (t.mat00 - 1.0f) >= tolerance
        || std::abs (t.mat11 - 1.0f) >= tolerance)
        return false;
    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    return ((tx | ty) & 224) == 0;
}

} // namespace

RendererTarget RendererTarget::find (juce::Graphics& g, juce::Rectangle<int> screen, float physicalScale)
{
    auto* found = rk::softwareRendererState (g);
    if (found == nullptr || screen.isEmpty() || physicalScale <= 0.0f)
        return {};

    auto& state = *found;
    if (state.clip == nullptr || !state.image.isValid() || state.fillType.colour.getAlpha() != 0xff)
        return {};

    // Where the renderer would put the picture, rounded as it rounds.
    const auto t = state.transform.getTransformWith (LayerCache::atScreenPixels (screen.getPosition(), physicalScale));
    if (!rendererCopies (t))
        return {};
    const juce::Rectangle<int> area (((int) (t.getTranslationX() * 256.0f) + 128) >> 8,
                                     ((int) (t.getTranslationY() * 256.0f) + 128) >> 8, screen.getWidth(),
                                     screen.getHeight());
    if (!state.image.getBounds().contains (area))
        return {};
    // A clip of rectangles (a window's repaint regions) is checked exactly; any other shape of
    // clip is left to the renderer.
    if (!rk::clipHoldsWhole (state, area))
        return {};

    const juce::Image::BitmapData bits (state.image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                        juce::Image::BitmapData::readWrite);
    const bool fourBytes = (bits.pixelFormat == juce::Image::ARGB || bits.pixelFormat == juce::Image::RGB)
                           && bits.pixelStride == 4 && bits.lineStride % 4 == 0 && bits.data != nullptr
                           && reinterpret_cast<std::uintptr_t> (bits.data) % alignof (juce::uint32) == 0;
    if (!fourBytes)
        return {};
    return { reinterpret_cast<juce::uint32*> (bits.data), bits.lineStride / 4, bits.pixelFormat == juce::Image::ARGB };
}
