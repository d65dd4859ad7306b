/*
 * Sorts a resource list into parsed JSON documents and PNG images grouped by base name. The
 * constructor fills the two collections in separate passes over the same list. Afterwards lookups
 * only read the image map, and purging walks it without removing entries, so a purged image can
 * still be found.
 */
#include "rk/ArtStore.h"

namespace rk
{
ArtStore::ArtStore (const ArtSource& source)
{
    if (source.names == nullptr || source.count <= 0 || source.getResource == nullptr)
        return;

    juce::String base, extension;
    int scale = 1;

    // All shared defaults first, so that the plug-in's own documents override them.
    for (const auto* stem : { "common", "art" })
    {
        for (int i = 0; i < source.count; ++i)
        {
            if (!parseResourceName (source.names[i], base, scale, extension) || extension != "json" || base != stem)
                continue;

            int size = 0;
            const auto* bytes = source.getResource (source.names[i], size);

            if (bytes != nullptr && size > 0)
                documents.addDocument (bytes, size);
        }
    }

    for (int i = 0; i < source.count; ++i)
    {
        if (!parseResourceName (source.names[i], base, scale, extension) || extension != "png")
            continue;

        int size = 0;
        const auto* bytes = source.getResource (source.names[i], size);

        if (bytes == nullptr || size <= 0)
            continue;

        // Files that differ only in scale share one entry: the first creates the ArtImage, later
        // ones add their bytes to it.
        auto& image = images[base.toStdString()];

        if (image == nullptr)
            image = std::make_unique<ArtImage>();

        image->addScale (scale, bytes, size);
    }
}

ArtImage* ArtStore::findImage (const juce::String& name) const
{
    const auto found = images.find (std::string_view (name.toRawUTF8(), name.getNumBytesAsUTF8()));

    // An entry whose maxScale is still 0 counts as missing, so callers need only the null check.
    if (found == images.end() || found->second->maxScale == 0)
        return nullptr;

    return found->second.get();
}

juce::int64 ArtStore::purgeImages()
{
    juce::int64 released = 0;

    for (auto& entry : images)
        released += entry.second->purge();

    return released;
}
} // namespace rk
