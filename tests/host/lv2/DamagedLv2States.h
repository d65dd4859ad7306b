#pragma once

#include "HostedLv2.h"

#include <cstdint>
#include <string>
#include <vector>

/** A reproducible series of LV2 states to restore: states the plug-in saved (its one property,
    the text JUCE's LV2 wrapper stores under "…:StateString": the base64 form "LENGTH.TEXT" of the
    plug-in's saved bytes) and copies of them damaged the ways session files get damaged. */
namespace DamagedLv2States
{
enum class Kind
{
    valid,         // a saved state as it is
    flippedText,   // one to eight bits flipped, or characters replaced, in the base64 text
    flippedXml,    // the same in the decoded XML text, encoded again
    truncated,     // the text cut short anywhere, handed over without its terminating zero
    emptyValue,    // a value of no bytes, or of the terminating zero alone
    lengthPrefix,  // the length before the dot negative, 0, 2^31 and above, beyond the text, or gone
    wrongType,     // the value's type not atom:String
    missingKey,    // no "StateString" property, or only properties the plug-in does not know
    extraKeys,     // beside it the wrapper's "Program" property (of any size and type) and others
    nonUtf8,       // bytes that are no UTF-8 in the base64 text or in the XML, also at its end
    hostileNumber, // a parameter's value nan, inf, 1e39, -0, 99999999999, no number, ...
    damagedXml,    // tags and attributes broken, renamed, added; text and comments between
    deepNesting,   // elements nested 10 to 100 000 deep inside or around the state
    manyElements,  // 100 000 elements beside the parameters
    numKinds
};

const char* name (Kind kind);

struct Damaged
{
    Kind kind = Kind::valid;
    size_t source = 0; // index into the saved texts it was made from
    std::vector<HostedLv2::Property> properties;
};

/** The key JUCE's LV2 wrapper keeps the state under, and the one it tries first for a program. */
std::string stateKey();
std::string programKey();

/** The property a host restores for the saved text `text`. */
HostedLv2::Property stateProperty (const std::string& text);

/** The state number `index` of the series `seed`, made from one of `sources` (saved texts, not
    empty). The same arguments give the same state, in any process. */
Damaged make (const std::vector<std::string>& sources, uint64_t seed, int index);
} // namespace DamagedLv2States
