/*
 * Binds a row or column of radio buttons to one parameter, with the button's index standing for
 * the value. A click writes the index through the attachment, and the attachment's callback shows
 * the value on the buttons without notifying them, so the two directions do not feed each other.
 * The buttons exist before the attachment and outlive it, because its callback walks them.
 */
#include "rk/ButtonGroup.h"

#include "rk/ControlProperties.h"

namespace rk
{

std::atomic<int> ButtonGroup::nextRadioGroupId{ 39680 };

ButtonGroup::ButtonGroup (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                          const juce::String& name)
{
    setTitle (name);
    setDescription (name);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    parameter = tree.getParameter (parameterID);
    if (parameter == nullptr)
        return;

    if (const int index = parameter->getParameterIndex(); index >= 0)
        getProperties().set (controlParameterIndexId(), index);

    const auto choices = parameter->getAllValueStrings();
    const int numChoices = choices.size();
    radioGroupId = nextRadioGroupId.fetch_add (1);

    for (int i = 0; i < numChoices; ++i)
    {
        auto* button = buttons.add (new ArtButton (choices[i]));
        button->setButtonText (choices[i]);
        button->setTitle (choices[i]);
        button->setDescription (name + ": " + choices[i]);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (radioGroupId, juce::dontSendNotification);

        // Inner sides are joined and the outer ends stay free: of three buttons, the first
        // connects right, the middle one on both sides, the last left.
        int edges = 0;
        if (i > 0)
            edges |= juce::Button::ConnectedOnLeft;
        if (i < numChoices - 1)
            edges |= juce::Button::ConnectedOnRight;
        button->setConnectedEdges (edges);

        // The toggle check lets only the button that is now on write its index; one switched off
        // by its radio group writes nothing.
        button->onClick = [this, button, i]
        {
            if (attachment != nullptr && button->getToggleState())
                attachment->setValueAsCompleteGesture ((float) i);
        };

        addAndMakeVisible (button);
    }

    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [this] (float value) { showValue (value); }, tree.undoManager);
    attachment->sendInitialUpdate();
}

ButtonGroup::~ButtonGroup()
{
    // The attachment goes first so that no parameter callback can reach a deleted button.
    attachment.reset();
    buttons.clear (true);
}

void ButtonGroup::showValue (float denormalisedValue)
{
    // Choice values are whole indices, so 2.0 turns on the third button. A value matching no index
    // leaves all of them off.
    const int chosen = juce::roundToInt (denormalisedValue);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == chosen, juce::dontSendNotification);
}

void ButtonGroup::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    resized();
}

void ButtonGroup::setArt (const ArtBundle* bundle)
{
    for (auto* button : buttons)
        button->setArt (bundle);
}

void ButtonGroup::setHelpText (const juce::String& text)
{
    juce::Component::setHelpText (text);
    for (auto* button : buttons)
        button->setHelpText (text);
}

void ButtonGroup::resized()
{
    if (buttons.isEmpty())
        return;

    auto area = getLocalBounds();
    // A group higher than wide stacks even after setVertical (false).
    const bool stacked = vertical || area.getHeight() > area.getWidth();

    // Each button takes an equal share of what is left, so the remainder falls to the later ones.
    for (int i = 0; i < buttons.size(); ++i)
    {
        // A width of 100 for three buttons gives 100 / 3 = 33, then 67 / 2 = 33, then 34.
        const int remaining = buttons.size() - i;
        if (stacked)
            buttons[i]->setBounds (area.removeFromTop (area.getHeight() / remaining));
        else
            buttons[i]->setBounds (area.removeFromLeft (area.getWidth() / remaining));
    }
}

} // namespace rk
