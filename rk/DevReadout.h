#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{

/** A development read-out kept inert in release builds: hidden for its whole life, invisible to
    assistive technology, transparent to the mouse and painting nothing. Message thread only.
*/
class DevReadout : public juce::Component
{
public:
    DevReadout();
    ~DevReadout() override;

    void paint (juce::Graphics& g) override;

private:
    // What a development build would show; nothing sets it in this one.
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevReadout)
};

} // namespace rk
