#pragma once

#include "face/LayerNames.h"

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>

namespace rk
{
class ArtImage;
}

/**
    What one editor's art gives the names layerName keeps: each name's image and layout rectangle,
    looked up in the art on first use and kept while the editor lives (its art does not change
    meanwhile), so that a paint finds its layers without comparing names. Any other string is not
    kept. Message thread.
*/
class LayerLookups
{
public:
    /** What a name came to; each part is looked up the first time it is asked for. */
    struct Found
    {
        rk::ArtImage* layer = nullptr;
        juce::Rectangle<float> rect;
        bool hasRect = false;
        bool layerKnown = false, rectKnown = false;
    };

    /** The entry of `name` when it is one of layerName's kept names (made with nothing known on its
        first use); null for any other string. */
    Found* entryFor (const juce::String& name)
    {
        if (const auto found = entries.find (&name); found != entries.end())
            return &found->second;
        if (!isKeptLayerName (name))
            return nullptr;
        return &entries[&name];
    }

private:
    std::unordered_map<const void*, Found> entries;
};
