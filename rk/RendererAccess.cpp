#include "rk/RendererAccess.h"

namespace rk
{
namespace
{
using Renderer = juce::LowLevelGraphicsSoftwareRenderer;

/** The renderer keeps its states in a protected member: a pointer to that member, named through
    a class derived from the renderer, may be applied to any renderer. */
struct StateAccess : Renderer
{
    static juce::RenderingHelpers::SoftwareRendererSavedState& of (Renderer& renderer)
    {
        return *(renderer.*(&StateAccess::stack));
    }
};

using RectangleClip =
    juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;
} // namespace

bool clipIsRectangles (const juce::RenderingHelpers::SoftwareRendererSavedState& state)
{
    return dynamic_cast<const RectangleClip*> (state.clip.get()) != nullptr;
}

const juce::RectangleList<int>* clipRectangles (const juce::RenderingHelpers::SoftwareRendererSavedState& state)
{
    const auto* rectangles = dynamic_cast<const RectangleClip*> (state.clip.get());
    return rectangles != nullptr ? &rectangles->clip : nullptr;
}

bool clipHoldsWhole (const juce::RenderingHelpers::SoftwareRendererSavedState& state, juce::Rectangle<int> area)
{
    const auto* rectangles = dynamic_cast<const RectangleClip*> (state.clip.get());
    if (rectangles == nullptr)
        return false;
    // A clip's rectangles never overlap, so that they hold the area when the parts of it they hold
    // add up to it: worked out without the copy juce::RectangleList::containsRectangle makes of a
    // list of more than one.
    juce::int64 held = 0;
    for (const auto& r : rectangles->clip)
    {
        const auto part = r.getIntersection (area);
        held += (juce::int64) part.getWidth() * part.getHeight();
    }
    return held == (juce::int64) area.getWidth() * area.getHeight();
}

juce::RenderingHelpers::SoftwareRendererSavedState* softwareRendererState (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<Renderer*> (&g.getInternalContext());
    return renderer != nullptr ? &StateAccess::of (*renderer) : nullptr;
}
} // namespace rk
