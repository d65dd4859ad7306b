#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <utility>

namespace rk
{
/**
    The parsed art manifests of one resource set, in load order.

    Lookups take dotted paths ("layout.knob"); the latest document that holds a non-null value at a
    path wins, so a later document overrides an earlier one path by path without the two being merged.
    Filled once while its store is built, then only read (message thread). Copies share the parsed
    documents, which are never modified.
*/
class ArtManifest
{
public:
    /** Reads exactly size bytes as UTF-8 JSON and keeps the result if its top level is an object;
        anything else (null text, size <= 0, bad JSON, a non-object) is dropped silently. */
    void addDocument (const void* text, int size);

    /** The value at the dotted path in the latest document that has one; a void var otherwise.
        JSON null counts as absent. */
    juce::var lookup (const juce::String& path) const;

    /** "layout." + name as (x, y, width, height) in design pixels when it is an array of at least four
        elements; the fallback otherwise. */
    juce::Rectangle<float> rect (const juce::String& name, juce::Rectangle<float> fallback) const;

    /** Whether "layout." + name is an array of at least four elements. */
    bool hasRect (const juce::String& name) const;

    /** The frame count "frames." + name, raised to 1; the fallback unchanged when absent. */
    int frames (const juce::String& name, int fallback) const;

    /** The glyph strip's character order "glyphs.order"; the fallback when absent. */
    juce::String glyphOrder (const juce::String& fallback) const;

    /** The knob sweep (start, end) in radians from "knob.startDegrees" and "knob.endDegrees"; the end
        is never before the start. The fallback when either is absent. */
    std::pair<float, float> knobSweep (std::pair<float, float> fallback) const;

    /** ("design.width", "design.height") when both are present; the fallback otherwise. */
    juce::Point<int> designSize (juce::Point<int> fallback) const;

    /** The parsed documents in the order they were added, each a JSON object. */
    juce::Array<juce::var> documents;

private:
    /** Each name under a document's "layout" that the latest such document gives a value: its
        rectangle, or nothing where that value is not one. Made as documents are added, so that the
        painter's lookups of a name without dots neither parse a path nor allocate. */
    std::map<juce::String, std::optional<juce::Rectangle<float>>> layoutRects;
    /** Each name under a document's "frames" that the latest such document gives a value, with
        that value; made as documents are added, so that a knob's paint finds its frame count
        without parsing a path or allocating. */
    std::map<juce::String, juce::var> frameValues;

    void indexLayout (const juce::var& document);
    void indexFrames (const juce::var& document);

    JUCE_LEAK_DETECTOR (ArtManifest)
};
} // namespace rk
