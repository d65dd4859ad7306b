#pragma once

#include <juce_core/juce_core.h>

namespace rk
{
/**
    Describes a compiled-in resource set: a list of resource names and a lookup that hands out
    their bytes.

    Passed by const reference and never retained; only the address of `names` (the identity of the
    set) and the bytes handed out are kept, so both must live, unchanged and in place, for the life of
    the process.
*/
struct ArtSource
{
    /** The resource names, NUL-terminated ASCII. */
    const char* const* names = nullptr;

    /** The number of entries in `names`. */
    int count = 0;

    /** Returns the bytes of the named resource and sets sizeOut to their length; null, or a size of
        0 or less, for a name it does not know. */
    const char* (*getResource) (const char* name, int& sizeOut) = nullptr;
};

/**
    Splits a resource name into base, scale and extension: "knob2x_png" and "knob_2x_png" give
    ("knob", 2, "png"), "art_json" gives ("art", 1, "json"). The extension is lower-cased; a scale
    suffix is "_1x".."_3x" or "1x".."3x" (the latter only when the base keeps at least one character).
    Returns false for a name without an underscore after its first character or with an empty base;
    the outputs are then not to be used. Any thread.
*/
bool parseResourceName (const juce::String& name, juce::String& base, int& scale, juce::String& extension);
} // namespace rk
