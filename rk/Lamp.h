#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{

struct ArtBundle;

/** A status light: off (state 0) or one of three lit states, drawn as a frame of the "lamp" strip
    or, without that art, as a vector light in the palette.

    It speaks its state to assistive technology as "title: spoken state" and announces every change.
    Clicks pass through it. Message thread only.
*/
class Lamp : public juce::Component
{
public:
    /** A lamp titled `name`, off, described as "name: off". */
    explicit Lamp (const juce::String& name);

    /** Sets the state (0 off; 1, 2 and any other value are the three lit states) and its spoken
        form ("off" when empty). Does nothing when neither the state nor the resulting description
        changes; otherwise stores both, announces the change and repaints.
    */
    void setState (int newState, const juce::String& spokenState);

    /** The current state as last set. */
    int getState() const noexcept { return state; }

    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The editor's art bundle, or null for vector drawing; set by the owner, seen at the next paint.
        Not owned.
    */
    const ArtBundle* art = nullptr;

protected:
    /** Sends the value-changed accessibility event through the lamp's handler. */
    virtual void announceValueChange();

private:
    int state = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lamp)
};

} // namespace rk
