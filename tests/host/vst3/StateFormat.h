#pragma once

#include "HostedPlugin.h"

#include <juce_core/juce_core.h>

#include <array>

/** The plug-in's saved VST3 state read the way the format defines it, independently of the
    plug-in: the plug-in's own part (JUCE's binary XML: a magic number, the text's length, the text
    of a "STATE" element with one "PARAM" child per parameter), then the VST3 wrapper's private
    trailer (eight zero bytes, the private data, its 64-bit size, "JUCEPrivateData").

    For a damaged state it says what a host may see after restoring it.
*/
namespace StateFormat
{
/** What restoring a state may lead to. */
struct Reading
{
    /** The trailer's size does not fit in the state, so the whole state is refused. */
    bool refused = false;

    /** The plug-in's part holds a "STATE" element. */
    bool hasPluginState = false;

    /** That element holds a value for each of the three parameters: a whole state, which the
        plug-in's reader takes (it refuses one that lacks any). */
    bool whole = false;

    /** The normalised Drive, Blend and Page in that state; NaN where it holds no value for one. */
    std::array<float, 3> values{};
};

Reading read (const juce::MemoryBlock& state);

/** Whether `after` holds the whole state found in the plug-in's part. */
bool takesState (const Reading& reading, const HostedPlugin::Values& after);

/** Whether `after` is an allowed result of restoring a state with `reading` over `before`: the
    values before it, or those of the state found in it; for a refused state, nothing changed. */
bool allows (const Reading& reading, const HostedPlugin::Values& before, const HostedPlugin::Values& after);

/** The size of the trailer's fixed parts: the leading zero, the size field and the magic. */
constexpr size_t trailerOverhead = 8 + 8 + 15;
} // namespace StateFormat
