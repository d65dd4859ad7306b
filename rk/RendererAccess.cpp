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
} // namespace

juce::RenderingHelpers::SoftwareRendererSavedState* softwareRendererState (juce::Graphics& g)
{
    auto* renderer = dynamic_cast<Renderer*> (&g.getInternalContext());
    return renderer != nullptr ? &StateAccess::of (*renderer) : nullptr;
}
} // namespace rk
