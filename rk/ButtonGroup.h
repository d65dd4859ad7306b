#pragma once

#include "rk/ArtButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace rk
{

struct ArtBundle;

/** A row (or column) of radio art buttons, one per choice of a parameter, bound to it: a click
    sets the parameter as one complete gesture, and every change of the parameter, from the host
    or from here, shows as the matching button turned on.

    Each button is titled with its choice and described as "group name: choice". The group carries
    the parameter's index for the host's control mapping. Message thread only, except that radio
    group ids are taken atomically.
*/
class ButtonGroup : public juce::Component
{
public:
    /** Builds one button per choice of the parameter `parameterID` of `tree`, bound to it. An
        unknown ID gives an empty group.
    */
    ButtonGroup (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, const juce::String& name);
    ~ButtonGroup() override;

    /** Stacks the buttons top to bottom even when the group is wider than high; lays out again. */
    void setVertical (bool shouldBeVertical);

    /** Gives every button `bundle` (not owned) and repaints it; the group keeps no pointer itself. */
    void setArt (const ArtBundle* bundle);

    /** Sets the help text of the group and of every button. */
    void setHelpText (const juce::String& text);

    /** The buttons in choice order; the index must be below getNumButtons(). */
    int getNumButtons() const noexcept { return buttons.size(); }
    ArtButton* getButton (int index) const noexcept { return buttons.getUnchecked (index); }

    /** The radio group id shared by this group's buttons; 0 when the group is empty. */
    int getRadioGroupId() const noexcept { return radioGroupId; }

    void resized() override;

private:
    /** Process-wide: every group takes a fresh id from here, never returned, so groups of different
        editors and plug-in instances in one host never share one.
    */
    static std::atomic<int> nextRadioGroupId;

    void showValue (float denormalisedValue);

    juce::RangedAudioParameter* parameter = nullptr;
    juce::OwnedArray<ArtButton> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool vertical = false;
    int radioGroupId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonGroup)
};

} // namespace rk
