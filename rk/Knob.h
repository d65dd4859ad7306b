#pragma once

#include "rk/ValueWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace rk
{

struct ArtBundle;

/** The framework's rotary control for one parameter of a parameter tree: a rotary slider bound
    to the parameter, a caption above it and a value window that shows the parameter's text while
    the pointer is over the knob.

    The knob paints nothing itself; the look-and-feel draws the slider from the art image named in
    the slider's "rkKnobArt" property. With that art present the knob has no text box, no caption
    under panel art, takes its sweep from the manifest and offers the hover read-out; without it,
    a text box below and the caption. Message thread only.
*/
class Knob : public juce::Component
{
public:
    /** A knob named `name`, bound to the parameter `parameterID` of `tree` (unbound when the tree
        does not know it), in the plain presentation.
    */
    Knob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, const juce::String& name);
    ~Knob() override;

    /** Binds the knob to the editor's `bundle` (not owned) and the image `artName`, and chooses
        the presentation afresh from that art; lays out and repaints. Call once the bundle exists.
    */
    void setArt (const ArtBundle* bundle, const juce::String& artName);

    /** Shows or hides the caption, then lays out again. */
    void setLabelVisible (bool shouldBeVisible);

    /** The owner's wish for the hover read-out; it takes effect only with art. False hides the
        value window at once.
    */
    void setShowValueOnHover (bool shouldShow);

    /** Copies the slider's value text into the value window while the hover read-out is active
        (also while the window is hidden). Runs on every value change and on mouse entry.
    */
    void refreshValueText();

    /** True when a bundle is set and it holds the image named by the slider's "rkKnobArt" property. */
    bool hasArt() const;

    /** True while the value window is offered on hover. */
    bool hasHoverReadout() const noexcept { return hoverReadout; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void resized() override;

    /** The control; public so that the owner can set its help text and other slider settings. */
    juce::Slider slider;
    /** The caption. */
    juce::Label label;
    /** The hover read-out. */
    ValueWindow valueWindow{ "Value" };

private:
    void showPlainTextBox();

    const ArtBundle* art = nullptr;
    bool hoverReadout = false;
    bool showValueOnHover = true;
    // Declared last, so it lets go of the slider before the other members are destroyed.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace rk
