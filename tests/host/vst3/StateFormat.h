#pragma once

#include "HostedPlugin.h"
#include "tests/host/common/SavedState.h"

#include <juce_core/juce_core.h>

#include <array>

/** The plug-in's saved VST3 state read the way the format defines it, independently of the
    plug-in: the plug-in's own part (SavedState), then the VST3 wrapper's private trailer (eight
    zero bytes, the private data, its 64-bit size, "JUCEPrivateData").

    For a damaged state it says what a host may see after restoring it.
*/
namespace StateFormat
{
/** What restoring a state may lead to. */
struct Reading : SavedState::Reading
{
    /** The trailer's size does not fit in the state, so the whole state is refused. */
    bool refused = false;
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
