#pragma once

#include "face/FaceResources.h"
#include "rk/ArtSource.h"

#include "rk/ArtTestSet.h"

#include <functional>
#include <memory>

namespace face::test
{
/** The face's compiled-in resources copied into an in-memory set, leaving out every image whose
    base name `dropImage` picks and letting `editLayout` change the manifest's "layout" object. */
inline std::unique_ptr<rk::test::ArtTestSet>
faceArtVariant (const std::function<bool (const juce::String& base)>& dropImage,
                const std::function<void (juce::DynamicObject& layout)>& editLayout = {})
{
    auto set = std::make_unique<rk::test::ArtTestSet>();
    juce::String base, extension;
    int scale = 1;

    for (int i = 0; i < FaceResources::resourceCount; ++i)
    {
        const char* name = FaceResources::resourceNames[i];
        int size = 0;
        const char* bytes = FaceResources::getNamedResource (name, size);
        if (!rk::parseResourceName (name, base, scale, extension))
            continue;
        if (extension == "png" && dropImage && dropImage (base))
            continue;

        if (extension == "json" && base == "art" && editLayout)
        {
            auto manifest = juce::JSON::parse (juce::String::fromUTF8 (bytes, size));
            if (auto* layout = manifest.getProperty ("layout", {}).getDynamicObject())
                editLayout (*layout);
            set->add (name, juce::JSON::toString (manifest).toStdString());
            continue;
        }
        set->add (name, bytes, (size_t) size);
    }
    return set;
}
} // namespace face::test
