/*
 * Paints a short text over a shared window background and mirrors it into the component's
 * accessibility description. The text and dimming setters return early when nothing changes, so
 * repeated updates with the same value cost no repaint or announcement. Painting asks the art
 * bundle for its display scale once and uses it for both the background and the text.
 */
#include "rk/ValueWindow.h"

#include "rk/ArtBundle.h"
#include "rk/Colours.h"
#include "rk/GlyphText.h"

namespace rk
{

ValueWindow::ValueWindow (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (true, false);
}

ValueWindow::~ValueWindow() = default;

void ValueWindow::setArt (const ArtBundle* bundle)
{
    art = bundle;
    repaint();
}

void ValueWindow::setText (const juce::String& newText, const juce::String& spoken)
{
    const auto description = getTitle() + ": " + (spoken.isNotEmpty() ? spoken : newText);

    // The description is compared too, because the same text can come with a new spoken form that
    // must still be announced.
    if (newText == text && description == getDescription())
        return;

    text = newText;
    setDescription (description);
    announceValueChange();
    repaint();
}

void ValueWindow::setDimmed (bool shouldBeDimmed)
{
    if (shouldBeDimmed == dimmed)
        return;

    dimmed = shouldBeDimmed;
    repaint();
}

void ValueWindow::announceValueChange()
{
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void ValueWindow::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float scale = art != nullptr ? art->displayScale (g) : 1.0f;

    drawWindowBackground (g, art, bounds, scale, 4.0f);

    if (text.isEmpty())
        return;

    // In a 100 by 50 window this trims 6 from each side and 9.5 from top and bottom, leaving 88 by
    // 31, which is 0.62 of the height.
    const auto area = bounds.reduced (0.06f * bounds.getWidth(), (1.0f - glyphHeight) * bounds.getHeight() * 0.5f);
    const auto colour = dimmed ? colours::muted : colours::cream;

    if (art != nullptr)
        drawGlyphText (g, *art, text, area, juce::Justification::centred, scale, colour);
    else
        drawGlyphText (g, ArtBundle(), text, area, juce::Justification::centred, scale, colour);
}

std::unique_ptr<juce::AccessibilityHandler> ValueWindow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

void drawWindowBackground (juce::Graphics& g, const ArtBundle* art, juce::Rectangle<float> bounds, float displayScale,
                           float cornerSize)
{
    if (art != nullptr && art->bezel != nullptr && bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        const auto& bezel = art->bezel->imageForScale (displayScale);
        if (bezel.isValid())
        {
            g.drawImage (bezel, bounds, juce::RectanglePlacement::stretchToFit);
            return;
        }
    }

    if (art != nullptr && art->panel != nullptr)
        return;

    g.setColour (colours::ink.darker (0.4f));
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (colours::rule);
    // The half-pixel inset keeps the whole one-pixel stroke inside the bounds; on the edge itself
    // its outer half would fall outside.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);
}

} // namespace rk
