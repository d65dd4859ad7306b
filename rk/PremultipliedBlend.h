#pragma once

#include <juce_graphics/juce_graphics.h>

namespace rk
{
/** Blends `count` premultiplied ARGB pixels from `source` over the 4-byte pixels at `dest`, giving
    each channel what juce::PixelARGB::blend gives it: source + (dest x (256 - source alpha)) / 256,
    at most 255. With `keepDestTopByte` (a juce::Image::RGB destination kept 4 bytes a pixel, whose
    fourth byte the renderer never writes) the destination's top byte is left as it is, as
    juce::PixelRGB::blend leaves it. A source pixel of all zero leaves its destination untouched and
    an opaque one is copied. Allocates nothing; any thread.
*/
void blendPremultipliedRow (juce::uint32* dest, const juce::uint32* source, int count, bool keepDestTopByte) noexcept;
} // namespace rk
