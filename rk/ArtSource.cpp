/*
 * Takes a resource name apart from its right end: the extension after the last underscore, then an
 * optional scale suffix, leaving the base.
 */
#include "rk/ArtSource.h"

namespace rk
{
namespace
{
// The scale digit of "1x".."3x" starting at index, or 0.
int scaleSuffixAt (const juce::String& text, int index)
{
    const auto digit = text[index];

    if (digit >= '1' && digit <= '3' && text[index + 1] == 'x')
        return static_cast<int> (digit - '0');

    return 0;
}
} // namespace

bool parseResourceName (const juce::String& name, juce::String& base, int& scale, juce::String& extension)
{
    const auto underscore = name.lastIndexOfChar ('_');

    if (underscore <= 0)
        return false;

    extension = name.substring (underscore + 1).toLowerCase();
    base = name.substring (0, underscore);
    scale = 1;

    const auto length = base.length();

    // The underscore form is tested first; otherwise "knob_2x" would match the plain form and
    // leave "knob_" as its base.
    if (length >= 3 && base[length - 3] == '_' && scaleSuffixAt (base, length - 2) != 0)
    {
        scale = scaleSuffixAt (base, length - 2);
        base = base.substring (0, length - 3);
    }
    else if (length > 2 && scaleSuffixAt (base, length - 2) != 0)
    {
        scale = scaleSuffixAt (base, length - 2);
        base = base.substring (0, length - 2);
    }

    // "_2x_png" fails here with nothing left, while "2x_png" is too short for a suffix and keeps
    // "2x" at scale 1.
    return base.isNotEmpty();
}
} // namespace rk
