/*
 * Draws a level as a horizontal bar with marker lines over it. The setters clamp positions to 0..1
 * before storing them, so painting can map them straight onto the bar's inner width. Bar and
 * markers share that mapping, which keeps a marker in line with the level it stands for.
 */
#include "rk/Lane.h"

#include "rk/ArtBundle.h"
#include "rk/Colours.h"
#include "rk/ValueWindow.h"

namespace rk
{

Lane::Lane (const juce::String& name) : colour (colours::accent)
{
    setTitle (name);
    setInterceptsMouseClicks (true, false);
}

Lane::~Lane() = default;

void Lane::setValue (float newValue, const juce::String& spoken)
{
    const float v = juce::jlimit (0.0f, 1.0f, newValue);

    // Meters update far more often than the bar can visibly move; small steps are skipped.
    if (std::abs (v - value) < 0.002f && spoken.isEmpty())
        return;

    // Skipped steps leave the stored value alone, so slow drift adds up: from 0.5, a value of
    // 0.501 is dropped but 0.503 is taken.
    value = v;
    if (spoken.isNotEmpty())
        setDescription (getTitle() + ": " + spoken);
    repaint();
}

void Lane::setMarker (int index, float position, juce::Colour markerColour, const juce::String& label)
{
    if (index < 0 || index >= numMarkers)
        return;

    auto& marker = markers[(size_t) index];
    marker.position = juce::jlimit (0.0f, 1.0f, position);
    marker.colour = markerColour;
    marker.label = label;
    marker.visible = true;
    repaint();
}

void Lane::clearMarkers()
{
    markers.fill (LaneMarker());
    repaint();
}

void Lane::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float scale = art != nullptr ? art->displayScale (g) : 1.0f;

    drawWindowBackground (g, art, bounds, scale, 3.0f);

    // Taken from the height for all four sides: a lane of 100 by 20 has an inset of 4.4 and a bar
    // area of 91.2 by 11.2.
    const float inset = 0.22f * bounds.getHeight();
    const float x = bounds.getX() + inset;
    const float y = bounds.getY() + inset;
    const float innerWidth = juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset);
    const float innerHeight = juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset);

    // A lane too small for a bar shows its background alone, without markers.
    if (innerWidth <= 0.0f || innerHeight <= 0.0f)
        return;

    g.setColour (colour);
    if (bipolar)
    {
        const float centre = x + 0.5f * innerWidth;
        // With an inner width of 100, a value of 0.3 gives -20, so the bar covers the 20 pixels
        // left of the centre; 0.5 gives an empty bar.
        const float offset = (value - 0.5f) * innerWidth;
        g.fillRect (juce::jmin (centre, centre + offset), y, std::abs (offset), innerHeight);
    }
    else
    {
        g.fillRect (x, y, juce::jmax (0.0f, value * innerWidth), innerHeight);
    }

    // Markers span the whole lane, not only the bar's area.
    for (const auto& marker : markers)
    {
        if (!marker.visible)
            continue;

        g.setColour (marker.colour);
        // The line is 2 pixels wide, so starting 1 pixel early centres it on its position.
        g.fillRect (x + marker.position * innerWidth - 1.0f, bounds.getY(), 2.0f, bounds.getHeight());
    }
}

std::unique_ptr<juce::AccessibilityHandler> Lane::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

} // namespace rk
