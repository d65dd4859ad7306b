/*
 * Paints a button in two layers: a strip frame chosen from its state, then a label from the words
 * strip or from glyph text. The setters only store values and repaint, so the choice is made
 * afresh at each paint.
 */
#include "rk/ArtButton.h"

#include "rk/ArtBundle.h"
#include "rk/Colours.h"
#include "rk/GlyphText.h"

namespace rk
{

ArtButton::ArtButton (const juce::String& buttonText) : juce::TextButton (buttonText)
{
    setTitle (buttonText);
    setDescription (buttonText);
}

ArtButton::~ArtButton() = default;

void ArtButton::setArt (const ArtBundle* bundle)
{
    art = bundle;
    repaint();
}

void ArtButton::setWord (int index, int count)
{
    wordIndex = index;
    wordCount = count;
    repaint();
}

void ArtButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (art == nullptr || art->button == nullptr)
    {
        juce::TextButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    const auto bounds = getLocalBounds().toFloat();
    const float scale = art->displayScale (g);
    const bool on = getToggleState();

    // Strip frames: 0 normal, 1 down or on, 2 hover (only strips of three or more frames have one).
    const int frameCount = art->manifest.frames ("button", 2);
    int frame = (shouldDrawButtonAsDown || on) ? 1 : 0;
    // Down or on wins over hover, so a lit button keeps its frame under the mouse.
    if (frame == 0 && frameCount > 2 && shouldDrawButtonAsHighlighted)
        frame = 2;
    // The upper limit lets a one-frame strip show frame 0 in every state.
    art->button->drawFrame (g, bounds, scale, juce::jmin (frame, frameCount - 1), frameCount);

    if (wordIndex >= 0 && wordCount > 0)
    {
        // Without a words image, control falls through to the text.
        if (auto* words = art->findImage ("words"))
        {
            words->drawFrame (g, bounds, scale, wordIndex, wordCount);
            return;
        }
    }

    // A 100 x 40 button leaves 80 x 16 for the text.
    const auto textArea = bounds.reduced (0.1f * bounds.getWidth(), 0.3f * bounds.getHeight());
    drawGlyphText (g, *art, getButtonText(), textArea, juce::Justification::centred, scale,
                   on ? colours::ink : colours::cream);
}

} // namespace rk
