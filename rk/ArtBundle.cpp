/*
 * Looks images up by name once, at construction, so that drawing code can follow plain pointers;
 * other names go to the store on request.
 */
#include "rk/ArtBundle.h"

namespace rk
{
ArtBundle::ArtBundle (ArtStore& source)
    : knob (source.findImage ("knob")), toggle (source.findImage ("toggle")), button (source.findImage ("button")),
      lamp (source.findImage ("lamp")), bezel (source.findImage ("bezel")), glyphs (source.findImage ("glyphs")),
      panel (source.findImage ("panel")), lettering (source.findImage ("lettering")),
      selector (source.findImage ("selector")), manifest (source.manifest()), store (&source)
{
}

ArtImage* ArtBundle::findImage (const juce::String& name) const
{
    return store != nullptr ? store->findImage (name) : nullptr;
}

float ArtBundle::displayScale (juce::Graphics& g) const
{
    // A context factor of 2 with an editor scale of 1.5 gives 3.
    return g.getInternalContext().getPhysicalPixelScaleFactor() * scale;
}
} // namespace rk
