#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The plug-in's own saved state read the way the format defines it, independently of the
    plug-in: JUCE's binary XML (a magic number, the text's length, the text) of a "STATE" element
    with one "PARAM" child per parameter. Every host format wraps these same bytes. */
namespace SavedState
{
/** What the plug-in's reader finds in a saved state. */
struct Reading
{
    /** The bytes hold a "STATE" element. */
    bool hasPluginState = false;

    /** That element holds a value for each of the three parameters: a whole state, which the
        plug-in's reader takes (it refuses one that lacks any). */
    bool whole = false;

    /** The normalised Drive, Blend and Page in that state; NaN where it holds no value for one. */
    std::array<float, 3> values{};
};

Reading read (const char* bytes, size_t size);

/** Whether two normalised values are the same for a host. */
bool nearlyEqual (float a, float b);
} // namespace SavedState
