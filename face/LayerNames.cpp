#include "face/LayerNames.h"

#include "face/PageWords.h"

#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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

/** A request as it is made: the address of its stem (a literal), not its text. */
struct AskedKey
{
    const char* stem;
    int page;
    int index;

    bool operator== (const AskedKey& other) const
    {
        return stem == other.stem && page == other.page && index == other.index;
    }
};

struct AskedKeyHash
{
    size_t operator() (const AskedKey& key) const
    {
        return std::hash<const void*>{}(key.stem) ^ ((size_t) (key.page + 1) * 0x9e37u)
               ^ ((size_t) (key.index + 1) * 0x85ebu);
    }
};

struct KeptNames
{
    /** Every name made, by its text. */
    std::map<NameKey, juce::String> byText;
    /** The same names by the stem's address they were asked for with, so that asking again finds
        its name without comparing text. */
    std::unordered_map<AskedKey, const juce::String*, AskedKeyHash> byAsking;
    /** The names themselves, by address. */
    std::unordered_set<const void*> kept;
};

KeptNames& keptNames()
{
    static KeptNames names;
    return names;
}
} // namespace

const juce::String& layerName (const char* stem, int page, int index)
{
    auto& names = keptNames();
    const NameKey key{ stem, page >= 0 && page <= 2 ? page : noPage, index >= 0 ? index : -1 };
    const AskedKey asked{ stem, key.page, key.index };
    if (const auto found = names.byAsking.find (asked); found != names.byAsking.end())
        return *found->second;

    auto made = names.byText.find (key);
    if (made == names.byText.end())
    {
        juce::String name (stem);
        if (key.page != noPage)
            name << pageWord (key.page);
        if (key.index >= 0)
            name << key.index;
        made = names.byText.emplace (key, name).first;
        names.kept.insert (&made->second);
    }
    names.byAsking.emplace (asked, &made->second);
    return made->second;
}

bool isKeptLayerName (const juce::String& name) { return keptNames().kept.count (&name) != 0; }
