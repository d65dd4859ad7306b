#pragma once

#include <juce_graphics/juce_graphics.h>

namespace rk
{
/** The framework's text font: the default typeface, plain, at the given height in pixels. */
juce::Font plainFont (float height);

/** The same typeface in its "Bold" style. */
juce::Font boldFont (float height);
} // namespace rk
