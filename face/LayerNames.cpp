/*
 * Builds and remembers layer names in one static map, keyed on the cleaned-up parts, so a repeated
 * request returns the same string object.
 */
#include "face/LayerNames.h"

#include "face/PageWords.h"

#include <map>
#include <string_view>
#include <tuple>

namespace
{
struct NameKey
{
    std::string_view stem;
    int page;
    int index;

    bool operator<(const NameKey& other) const
    {
        return std::tie (stem, page, index) < std::tie (other.stem, other.page, other.index);
    }
};
} // namespace

const juce::String& layerName (const char* stem, int page, int index)
{
    static std::map<NameKey, juce::String> names;

    // A page outside 0..2 becomes noPage and a negative index becomes -1, so equal names share one
    // entry.
    const NameKey key{ stem, page >= 0 && page <= 2 ? page : noPage, index >= 0 ? index : -1 };
    if (auto found = names.find (key); found != names.end())
        return found->second;

    juce::String name (stem);
    if (key.page != noPage)
        name << pageWord (key.page);
    if (key.index >= 0)
        name << key.index;
    // Map nodes stay put on insertion, so references returned earlier remain valid.
    return names.emplace (key, name).first->second;
}
