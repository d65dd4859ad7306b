#pragma once

#include <juce_core/juce_core.h>

namespace rk
{

/** The key of the component property "rkControlParameterIndex": an int, the index within its
    processor of the parameter a control stands for. Controls write it on themselves; the editor
    base reads it up the parent chain to tell the host which parameter is under the mouse.

    Every part of the framework takes the key from here, so there is exactly one identifier for it.
    It is created on the first call (thread-safe static initialisation) and lives until the library
    is unloaded. Any thread.
*/
const juce::Identifier& controlParameterIndexId();

} // namespace rk
