/*
 * Draws a combo box as the strip frame of its selected item and, in stepping mode, turns a press
 * into a move to the next item. A missing bundle, a missing image or a frame that fails to draw
 * all end in JUCE's own painting.
 */
#include "rk/Selector.h"

#include "rk/ArtBundle.h"
#include "rk/Colours.h"

namespace rk
{

Selector::Selector (const juce::String& name, int selectorMode) : mode (selectorMode)
{
    setTitle (name);
    setDescription (name);
}

Selector::~Selector() = default;

void Selector::setArt (const ArtBundle* bundle, const juce::String& name)
{
    art = bundle;
    artName = name;
    // The colour is chosen at this moment, so an image that enters or leaves the bundle later
    // needs another call.
    setColour (juce::ComboBox::textColourId, hasArt() ? juce::Colours::transparentBlack : colours::cream);
    repaint();
}

bool Selector::hasArt() const { return art != nullptr && art->findImage (artName) != nullptr; }

void Selector::mouseDown (const juce::MouseEvent& e)
{
    const int numItems = getNumItems();

    if (mode == steppingMode && !e.mods.isRightButtonDown() && numItems > 0)
    {
        // With nothing selected the index is -1, so the first press selects item 0.
        setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationSync);
        return;
    }

    juce::ComboBox::mouseDown (e);
}

void Selector::paint (juce::Graphics& g)
{
    if (art != nullptr)
    {
        if (auto* strip = art->findImage (artName))
        {
            const int frameCount = art->manifest.frames (artName, juce::jmax (1, getNumItems()));
            // No selection (-1) draws frame 0; with 4 frames, item index 5 is held to frame 3.
            const int frame = juce::jmax (0, getSelectedItemIndex());

            if (strip->drawFrame (g, getLocalBounds().toFloat(), art->displayScale (g),
                                  juce::jmin (frameCount - 1, frame), frameCount))
                return;
        }
    }

    juce::ComboBox::paint (g);
}

} // namespace rk
