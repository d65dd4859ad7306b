/*
 * Both fonts come from one helper and differ only in the bold flag.
 */
#include "rk/Fonts.h"

#include "rk/JuceCompat.h"

namespace rk
{
juce::Font plainFont (float height) { return compat::makeFont (height, false); }

juce::Font boldFont (float height) { return compat::makeFont (height, true); }
} // namespace rk
