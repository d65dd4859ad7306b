/*
 * Parses JSON documents and answers queries on them, later documents overriding earlier ones. A
 * query takes one of two routes: a rectangle or frame count under a one-word name is read from
 * maps filled by addDocument, and the rest are dotted paths that lookup follows through the
 * documents. Both routes must give the same answer, so the indexing functions repeat lookup's
 * rules on null values and leave out names that it would split.
 */
#include "rk/ArtManifest.h"

namespace rk
{
namespace
{
constexpr float radiansPerDegree = 0.017453292f;

// One document's value at the path, or void when any step is missing or not an object. An empty
// word never matches: a juce::Identifier cannot be made from an empty string.
juce::var walk (const juce::var& document, const juce::StringArray& words)
{
    // This copy holds a reference to its object, so the pointer taken in the loop stays valid
    // until value moves on to the next step.
    juce::var value = document;

    for (const auto& word : words)
    {
        auto* object = value.getDynamicObject();

        if (word.isEmpty() || object == nullptr)
            return {};

        const juce::Identifier key (word);

        if (!object->hasProperty (key))
            return {};

        value = object->getProperty (key);
    }

    return value;
}

const juce::Array<juce::var>* rectArray (const juce::var& value)
{
    const auto* array = value.getArray();

    // The array lives in the shared parsed document, which outlives this call.
    return array != nullptr && array->size() >= 4 ? array : nullptr;
}

std::optional<juce::Rectangle<float>> rectOf (const juce::var& value)
{
    if (const auto* array = rectArray (value))
        return juce::Rectangle<float>{ static_cast<float> ((*array)[0]), static_cast<float> ((*array)[1]),
                                       static_cast<float> ((*array)[2]), static_cast<float> ((*array)[3]) };
    return std::nullopt;
}

/** Whether `name` is one word of a path, so that "layout." + name reaches a property of "layout". */
bool isOneWord (const juce::String& name) { return name.isNotEmpty() && !name.containsChar ('.'); }
} // namespace

void ArtManifest::addDocument (const void* text, int size)
{
    if (text == nullptr || size <= 0)
        return;

    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (text), size));

    // JUCE's var::isObject is also true for arrays; only a JSON object is a document.
    if (parsed.getDynamicObject() != nullptr)
    {
        // Indexed before the move below, which leaves parsed without its object. Documents must
        // arrive in override order, as each call overwrites the names it shares with earlier ones.
        indexLayout (parsed);
        indexFrames (parsed);
        documents.add (std::move (parsed));
    }
}

void ArtManifest::indexLayout (const juce::var& document)
{
    const auto layout = document.getDynamicObject()->getProperty ("layout");
    auto* object = layout.getDynamicObject();
    if (object == nullptr)
        return;

    // A later document's value replaces an earlier one's; a null one leaves it, as lookup() does.
    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString();
        // A value that is not a rectangle is stored as an empty optional and still hides an
        // earlier rectangle: after [0, 0, 10, 10] and then a string under the same name, rect
        // gives the fallback.
        if (isOneWord (name) && !property.value.isVoid())
            layoutRects[name] = rectOf (property.value);
    }
}

juce::var ArtManifest::lookup (const juce::String& path) const
{
    juce::StringArray words;
    words.addTokens (path, ".", "");

    // Newest first; a document that lacks the path is passed over, so an older one can still
    // answer.
    for (int i = documents.size(); --i >= 0;)
    {
        auto value = walk (documents.getReference (i), words);

        if (!value.isVoid())
            return value;
    }

    return {};
}

void ArtManifest::indexFrames (const juce::var& document)
{
    const auto frames = document.getDynamicObject()->getProperty ("frames");
    auto* object = frames.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString();
        // Kept as parsed; frames converts it to a number at each read.
        if (isOneWord (name) && !property.value.isVoid())
            frameValues[name] = property.value;
    }
}

juce::Rectangle<float> ArtManifest::rect (const juce::String& name, juce::Rectangle<float> fallback) const
{
    // A name such as a.b reaches into nested objects, which the map does not hold, so it takes the
    // slower path.
    if (!isOneWord (name))
        return rectOf (lookup ("layout." + name)).value_or (fallback);

    const auto found = layoutRects.find (name);
    // The fallback covers two cases: a name that no document gives, and one whose latest value is
    // not a rectangle.
    return found != layoutRects.end() ? found->second.value_or (fallback) : fallback;
}

bool ArtManifest::hasRect (const juce::String& name) const
{
    if (!isOneWord (name))
        return rectArray (lookup ("layout." + name)) != nullptr;

    const auto found = layoutRects.find (name);
    return found != layoutRects.end() && found->second.has_value();
}

int ArtManifest::frames (const juce::String& name, int fallback) const
{
    if (!isOneWord (name))
    {
        const auto value = lookup ("frames." + name);
        return value.isVoid() ? fallback : juce::jmax (1, static_cast<int> (value));
    }

    const auto found = frameValues.find (name);
    return found != frameValues.end() ? juce::jmax (1, static_cast<int> (found->second)) : fallback;
}

juce::String ArtManifest::glyphOrder (const juce::String& fallback) const
{
    const auto value = lookup ("glyphs.order");
    return value.isVoid() ? fallback : value.toString();
}

std::pair<float, float> ArtManifest::knobSweep (std::pair<float, float> fallback) const
{
    const auto startDegrees = lookup ("knob.startDegrees");
    const auto endDegrees = lookup ("knob.endDegrees");

    // One angle found without the other is not combined with half of the fallback.
    if (startDegrees.isVoid() || endDegrees.isVoid())
        return fallback;

    const auto start = static_cast<float> (startDegrees) * radiansPerDegree;
    const auto end = static_cast<float> (endDegrees) * radiansPerDegree;
    // Degrees -150 and 150 give about -2.618 and 2.618; 30 and -30 give 0.524 twice, a sweep of no
    // width.
    return { start, juce::jmax (start, end) };
}

juce::Point<int> ArtManifest::designSize (juce::Point<int> fallback) const
{
    // Width and height are looked up apart, so they may come from different documents.
    const auto width = lookup ("design.width");
    const auto height = lookup ("design.height");

    if (width.isVoid() || height.isVoid())
        return fallback;

    return { static_cast<int> (width), static_cast<int> (height) };
}
} // namespace rk
