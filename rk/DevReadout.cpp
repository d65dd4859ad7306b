/*
 * Sets up a component that starts hidden, ignores the mouse and draws nothing.
 */
#include "rk/DevReadout.h"

namespace rk
{

DevReadout::DevReadout()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setVisible (false);
}

DevReadout::~DevReadout() = default;

void DevReadout::paint (juce::Graphics&) {}

} // namespace rk
