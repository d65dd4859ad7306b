#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CharrelProcessor;

namespace rk
{
struct ArtBundle;
}

/** A small lamp for the processor's published heat: the value eased at 30 Hz and drawn as a frame
    of the "light" film strip or, without that art, as a glowing disc (faint amber when cold, opaque
    orange when hot). Shown by the editor only when the face art is missing. Message thread.
*/
class HeatLight : public juce::Component, private juce::Timer
{
public:
    /** Ignores the mouse, is not opaque, and starts its 30 Hz timer. */
    explicit HeatLight (CharrelProcessor& processorToWatch);
    ~HeatLight() override;

    void paint (juce::Graphics& g) override;

    /** The editor's art (not owned); null until the editor hands it over. */
    const rk::ArtBundle* bundle = nullptr;

    /** The value the lamp shows, 0..1. */
    float shownValue() const noexcept { return shown; }

    /** One easing step: while visible, moves a little over a third of the way toward the heat and
        repaints, unless it is already within 0.001 of it. Called by the timer every 33 ms. */
    void timerCallback() override;

protected:
    CharrelProcessor& processor;
    float shown = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeatLight)
};
