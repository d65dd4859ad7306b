/*
 * Paints a button that consists of the bundle's "logo" image, with feedback for press, hover and
 * keyboard focus. The feedback uses the same rectangle as the image, so the focus ring shrinks
 * along with a pressed logo. Without the image nothing is painted, the ring included.
 */
#include "rk/EditorBase.h"

#include "rk/Colours.h"

namespace rk
{
EditorBase::LogoBadge::LogoBadge (const juce::String& buttonName) : juce::Button (buttonName) {}

void EditorBase::LogoBadge::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto* logo = art != nullptr ? art->findImage ("logo") : nullptr;

    if (logo == nullptr)
        return;

    auto area = getLocalBounds().toFloat();

    // Pressed, the logo shrinks by 4 % of its width on every side (the same inset vertically).
    if (down)
    {
        // A badge of 100 by 50 gets an inset of 4 and a logo of 92 by 42.
        const float inset = 0.04f * area.getWidth();
        area = { area.getX() + inset, area.getY() + inset, juce::jmax (0.0f, area.getWidth() - 2.0f * inset),
                 juce::jmax (0.0f, area.getHeight() - 2.0f * inset) };
    }

    if (!area.isEmpty())
        logo->draw (g, area, art->displayScale (g), juce::RectanglePlacement::stretchToFit);

    if (highlighted && !down)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillEllipse (area);
    }

    if (hasKeyboardFocus (false))
    {
        // Half of the 1.5 pixel stroke falls outside the ring's path, and the inset of 1 pixel
        // keeps it within the area.
        const juce::Rectangle<float> ring{ area.getX() + 1.0f, area.getY() + 1.0f,
                                           juce::jmax (0.0f, area.getWidth() - 2.0f),
                                           juce::jmax (0.0f, area.getHeight() - 2.0f) };
        g.setColour (colours::accent);
        g.drawEllipse (ring, 1.5f);
    }
}
} // namespace rk
