/*
 * Creates the shared property key once and returns that same object.
 */
#include "rk/ControlProperties.h"

namespace rk
{

const juce::Identifier& controlParameterIndexId()
{
    static const juce::Identifier id{ "rkControlParameterIndex" };
    return id;
}

} // namespace rk
