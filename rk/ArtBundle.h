#pragma once

#include "rk/ArtImage.h"
#include "rk/ArtManifest.h"
#include "rk/ArtStore.h"

namespace rk
{
/**
    One editor's handle on an ArtStore: the framework's well-known images, a copy of the store's
    manifest (sharing the parsed documents) and the editor's design-to-screen scale.

    A copyable value that points into the store without owning it, so it must not outlive the store.
    Message thread. A default bundle has no images and no store, so every drawing through it takes the
    callers' fallbacks.
*/
struct ArtBundle
{
    /** The empty bundle: no images, an empty manifest, no store, scale 1. */
    ArtBundle() = default;

    /** Looks the nine well-known images up in the store and copies its manifest; scale 1. */
    explicit ArtBundle (ArtStore& source);

    /** The store's image of that name (any name, not only the nine fields); null without a store. */
    ArtImage* findImage (const juce::String& name) const;

    /** Physical pixels per design pixel: the context's physical pixel scale times `scale`. */
    float displayScale (juce::Graphics& g) const;

    ArtImage* knob = nullptr;
    ArtImage* toggle = nullptr;
    ArtImage* button = nullptr;
    ArtImage* lamp = nullptr;
    ArtImage* bezel = nullptr;
    ArtImage* glyphs = nullptr;
    ArtImage* panel = nullptr;
    ArtImage* lettering = nullptr;
    ArtImage* selector = nullptr;

    /** The store's documents (the list is a copy, the parsed documents are shared). */
    ArtManifest manifest;

    /** The store this bundle was built from (not owned); null for a default bundle. */
    ArtStore* store = nullptr;

    /** The editor's design-to-screen scale; 1 until the editor sets it. */
    float scale = 1.0f;
};
} // namespace rk
