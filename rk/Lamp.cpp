/*
 * Shows a numbered state as a coloured light and keeps its accessible description in step. A
 * change updates the stored state and the wording, notifies assistive technology and asks for a
 * repaint, which uses a strip frame or, failing that, plain ellipses.
 */
#include "rk/Lamp.h"

#include "rk/ArtBundle.h"
#include "rk/Colours.h"

namespace rk
{

Lamp::Lamp (const juce::String& name)
{
    setTitle (name);
    setDescription (name + ": off");
    setInterceptsMouseClicks (false, false);
}

void Lamp::setState (int newState, const juce::String& spokenState)
{
    const auto spoken = spokenState.isNotEmpty() ? spokenState : juce::String ("off");
    const auto description = getTitle() + ": " + spoken;

    // The wording is compared too, so the same state with a new spoken form is still announced.
    if (newState == state && description == getDescription())
        return;

    state = newState;
    // Set before the announcement, so a screen reader that responds to the event finds the new
    // text.
    setDescription (description);
    announceValueChange();
    repaint();
}

void Lamp::announceValueChange()
{
    // There may be no handler, for instance while the lamp is not in a window; the state is kept
    // all the same.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void Lamp::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const int frame = state == 0 ? 0 : state == 1 ? 1 : state == 2 ? 2 : 3;

    if (art != nullptr && art->lamp != nullptr)
    {
        const int frameCount = art->manifest.frames ("lamp", 3);
        // State 7 asks for frame 3, which a strip of three frames limits to its last, frame 2.
        if (art->lamp->drawFrame (g, bounds, art->displayScale (g), juce::jmin (frameCount - 1, frame), frameCount))
            return;
    }

    const auto colour = state == 0   ? colours::rule
                        : state == 1 ? colours::amber
                        : state == 2 ? colours::green
                                     : colours::accent;

    // Proportions of the light relative to the shorter side d of the bounds.
    const float d = juce::jmin (bounds.getWidth(), bounds.getHeight());
    // With d at 50 the inset is 6 on each side, so the light is 38 across.
    const auto core = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre()).reduced (0.12f * d);

    g.setColour (colour);
    g.fillEllipse (core);

    if (state != 0)
    {
        g.setColour (colour.withAlpha (0.25f));
        g.fillEllipse (core.expanded (0.14f * d));
    }

    g.setColour (colours::ink.withAlpha (0.6f));
    g.drawEllipse (core, juce::jmax (1.0f, 0.06f * d));
}

std::unique_ptr<juce::AccessibilityHandler> Lamp::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

} // namespace rk
