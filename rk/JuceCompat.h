#pragma once

#include <juce_graphics/juce_graphics.h>

namespace rk::compat
{
// JUCE 7 has no juce::FontOptions: a font is built from the default sans-serif typeface with the
// height and style flags in its constructor, which gives the same typeface, style and height that
// FontOptions with only those fields set would. Font metrics stay JUCE 7's (there is no
// "portable" metrics kind to choose). Safe on any thread that may create fonts.
inline juce::Font makeFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace rk::compat
