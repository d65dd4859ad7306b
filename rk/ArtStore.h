#pragma once

#include "rk/ArtImage.h"
#include "rk/ArtManifest.h"
#include "rk/ArtSource.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace rk
{
/**
    The art of one resource set: its PNG images indexed by base name and its manifests.

    Built once from an ArtSource (no image is decoded; bytes are referenced in place) and unchanged
    afterwards apart from the pictures its ArtImages decode when drawn. Owned by the ArtStoreCache;
    used on the message thread.
*/
class ArtStore
{
public:
    /** Indexes the source's "png" resources and parses its "common" then "art" "json" documents, each
        group in list order. Never fails: an unusable source gives an empty store. */
    explicit ArtStore (const ArtSource& source);

    /** The image of exactly that base name (case-sensitive); null when there is none. */
    ArtImage* findImage (const juce::String& name) const;

    /** Releases every decoded picture; returns the bytes released (width x height x 4 per picture). */
    juce::int64 purgeImages();

    /** The store's documents: every "common" document, then every "art" document. */
    const ArtManifest& manifest() const noexcept { return documents; }

private:
    // Transparent comparison, so that a lookup by a juce::String's UTF-8 text builds no std::string.
    std::map<std::string, std::unique_ptr<ArtImage>, std::less<>> images;
    ArtManifest documents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtStore)
};
} // namespace rk
