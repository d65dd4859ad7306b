/*
 * Builds LV2 states to restore, intact or damaged, so that the same arguments lead to the same
 * state. make seeds a generator, takes the kind from a fixed cycle, draws a source text and calls
 * damage, which starts from the intact property and alters its value, type, key or neighbours.
 * Damage to the XML goes through xmlOf, which unpacks the text, and textOf, which packs it again
 * under a matching header, so that it gets past the base64 decoding to the XML. The helpers share
 * one generator by reference, so adding, removing or moving a draw changes what later draws give.
 */
#include "DamagedLv2States.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstring>
#include <random>

namespace DamagedLv2States
{
namespace
{
// One in fourteen states is valid.
constexpr std::array<Kind, 14> kindCycle{ Kind::valid,       Kind::flippedText,  Kind::flippedXml,    Kind::truncated,
                                          Kind::emptyValue,  Kind::lengthPrefix, Kind::wrongType,     Kind::missingKey,
                                          Kind::extraKeys,   Kind::nonUtf8,      Kind::hostileNumber, Kind::damagedXml,
                                          Kind::deepNesting, Kind::manyElements };

constexpr auto atomPrefix = "http://lv2plug.in/ns/ext/atom#";
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!", little-endian

std::string atomType (const char* name) { return std::string (atomPrefix) + name; }

// Returns a reference into choices, so a temporary container may be passed only when the result is
// used within the same expression. The container must not be empty, since its size is the divisor.
template <typename Container>
const auto& pick (const Container& choices, std::mt19937_64& random)
{
    return choices[random() % choices.size()];
}

// Copies by the string's size, not up to its first zero, so a zero byte that the damage put inside
// the text is kept along with what follows it.
std::vector<char> withZero (const std::string& text)
{
    std::vector<char> bytes (text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

// The XML text inside a saved text (JUCE's binary XML: magic, length, text, a zero).
std::string xmlOf (const std::string& text)
{
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (text);
    // Without a byte after the 8-byte header there is no text to return. The check also keeps the
    // subtraction of 8 below from wrapping around.
    if (bytes.getSize() <= 8)
        return {};
    // The stated length is cut to the bytes that are there: a header stating 500 in a block of 109
    // bytes gives 101, which then includes the final zero.
    const auto length =
        juce::jmin ((size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + 4),
                    bytes.getSize() - 8);
    return { static_cast<const char*> (bytes.getData()) + 8, length };
}

// A saved text around the XML text `xml`, its stated length `statedLength` (that of `xml` when
// negative).
std::string textOf (const std::string& xml, juce::int64 statedLength = -1)
{
    // The block is 8 header bytes, the XML and a zero, so 100 characters of XML make 109 bytes and
    // a saved text that begins with "109.". The base64 length thus fits the block even when the
    // length stated inside it is made wrong.
    juce::MemoryOutputStream bytes;
    bytes.writeInt ((int) binaryXmlMagic);
    bytes.writeInt ((int) (statedLength < 0 ? (juce::int64) xml.size() : statedLength));
    bytes.write (xml.data(), xml.size());
    bytes.writeByte (0);
    return bytes.getMemoryBlock().toBase64Encoding().toStdString();
}

// Makes one to eight changes in place, half of them single-bit flips and half replacements on
// average. A byte can be hit twice or replaced by itself, so the result may now and then equal the
// input. With base64Characters the replacements stay within the encoding's alphabet, while the
// flips can still leave it.
void damageBytes (std::string& bytes, std::mt19937_64& random, bool base64Characters)
{
    static const std::string base64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    for (auto n = 1 + random() % 8; n > 0 && !bytes.empty(); --n)
    {
        auto& byte = bytes[random() % bytes.size()];
        if (random() % 2 == 0)
            byte = (char) (byte ^ (char) (1u << (random() % 8)));
        else
            byte = base64Characters ? pick (base64, random) : (char) random();
    }
}

std::string lengthPrefixed (const std::string& text, std::mt19937_64& random)
{
    // The encoding's alphabet contains a dot too, so the first one has to be taken: digits alone
    // come before it in a saved text.
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return text;

    // Throws when no number stands before the dot, so this takes undamaged saved texts.
    const auto actual = std::stoll (text.substr (0, dot));
    // Several prefixes depend on the true length. For 120, the sum with 2^32 is 4294967416, which
    // is 120 again once cut to 32 bits; others are one off, ten times or half the length, or the
    // right number with a sign, a space or a letter added.
    const std::array<std::string, 22> prefixes{ "-1",
                                                "-" + std::to_string (actual),
                                                "-2147483648",
                                                "0",
                                                "2147483648",
                                                "2147483647",
                                                "4294967295",
                                                "4294967296",
                                                std::to_string ((1ll << 32) + actual),
                                                "99999999999",
                                                "18446744073709551615",
                                                "99999999999999999999999",
                                                std::to_string (actual + 1),
                                                std::to_string (actual + 100),
                                                std::to_string (actual * 10),
                                                std::to_string (actual / 2),
                                                std::to_string (actual - 1),
                                                "",
                                                " " + std::to_string (actual),
                                                std::to_string (actual) + "x",
                                                "+" + std::to_string (actual),
                                                "no dot" };
    const auto& prefix = pick (prefixes, random);

    // This entry is a marker, not a prefix: it drops the dot along with the length, whereas the
    // empty prefix keeps the dot.
    if (prefix == "no dot")
        return text.substr (dot + 1);
    return prefix + text.substr (dot);
}

std::string nonUtf8 (const std::string& text, std::mt19937_64& random)
{
    static const std::array<std::string, 9> sequences{ "\x80",         "\xc3",         "\xe2\x82",
                                                       "\xf0\x9f\x98", "\xc0\xaf",     "\xff",
                                                       "\xfe",         "\xed\xa0\x80", "\xf8\x88\x80\x80\x80" };
    const auto& sequence = pick (sequences, random);

    // A third of these states are damaged outside the encoding; the others carry the bytes inside
    // the XML, where they appear after decoding.
    if (random() % 3 == 0)
    {
        // In the base64 text itself: the wrapper reads it as plain 8-bit characters.
        auto damaged = text;
        damaged.insert (random() % 2 == 0 ? damaged.size() : random() % (damaged.size() + 1), sequence);
        return damaged;
    }

    auto xml = xmlOf (text);
    switch (random() % 3)
    {
        case 0: // at the end of the text, which then ends inside the sequence
            return textOf (xml + sequence);
        case 1: // inside, with the stated length ending the text right after the sequence's lead
        {
            // The modulus is one more than the size, so the end is a possible place and an empty
            // XML does not divide by zero. With at = 10 the stated length is 11: ten bytes of XML
            // and the first byte of the sequence, the rest lying beyond the stated end.
            const auto at = random() % (xml.size() + 1);
            xml.insert (at, sequence);
            return textOf (xml, (juce::int64) at + 1);
        }
        default:
            xml.insert (random() % (xml.size() + 1), sequence);
            return textOf (xml);
    }
}

// The XML of a saved text with the value of one parameter (or all) replaced.
std::string withValues (std::string xml, const std::string& value, bool all, std::mt19937_64& random)
{
    std::vector<size_t> starts;
    for (auto at = xml.find ("value=\""); at != std::string::npos; at = xml.find ("value=\"", at + 1))
        starts.push_back (at + 7);

    // With no value found the loop below does nothing, and the 0 merely avoids a modulus by zero.
    const auto chosen = starts.empty() ? 0 : random() % starts.size();
    // Goes from the last value to the first, because a replacement of another length shifts what
    // comes after it and would make the later offsets in starts wrong.
    for (auto i = starts.size(); i-- > 0;)
    {
        if (!all && i != chosen)
            continue;
        const auto end = xml.find ('"', starts[i]);
        xml.replace (starts[i], end - starts[i], value);
    }
    return xml;
}

std::string hostileNumber (const std::string& text, std::mt19937_64& random)
{
    static const std::array<std::string, 26> values{
        "nan",  "-nan", "NaN",         "inf",          "-inf", "Infinity", "1e39",  "-1e39", "1e400",
        "-0",   "-0.0", "99999999999", "-99999999999", "abc",  "",         "50.00", "5e1",   " 12",
        "0x20", "1,5",  "1e-50",       "3.4028235e38", "1.5",  "-1",       "2.5",   "100.04"
    };
    // One time in four the same value goes into all the value attributes, otherwise into a single
    // one.
    return textOf (withValues (xmlOf (text), pick (values, random), random() % 4 == 0, random));
}

std::string damagedXml (const std::string& text, std::mt19937_64& random)
{
    auto xml = xmlOf (text);
    // Leaves the XML as it is when the pattern does not occur, so a case whose pattern is absent
    // yields an undamaged state.
    const auto replaceFirst = [&xml] (const std::string& from, const std::string& to)
    {
        if (const auto at = xml.find (from); at != std::string::npos)
            xml.replace (at, from.size(), to);
    };
    // Found before the switch changes anything, so insertBeforeEnd must come before other edits in
    // a case: a replacement that alters the length would make this offset stale.
    const auto stateEnd = xml.rfind ("</STATE>");
    const auto insertBeforeEnd = [&] (const std::string& inserted)
    {
        if (stateEnd != std::string::npos)
            xml.insert (stateEnd, inserted);
    };

    switch (random() % 14)
    {
        case 0:
            replaceFirst ("<PARAM", "<PARAI");
            break;
        case 1:
            // Both tags are renamed, so the XML stays well formed and just the element's name is
            // wrong; the next case renames the opening tag alone and leaves the pair mismatched.
            replaceFirst ("<STATE", "<state");
            replaceFirst ("</STATE>", "</state>");
            break;
        case 2:
            replaceFirst ("<STATE", "<STATEX");
            break;
        case 3:
            replaceFirst (" id=", " i=");
            break;
        case 4:
            replaceFirst ("<STATE", "<STATE junk=\"1\" drive=\"7\"");
            break;
        case 5:
            replaceFirst ("<PARAM ", "<PARAM extra=\"x\" ");
            break;
        case 6:
            insertBeforeEnd ("<JUNK a=\"b\"><MORE/></JUNK>");
            break;
        case 7:
            insertBeforeEnd ("text between<!-- a comment --><![CDATA[data]]>");
            break;
        case 8: // a second value for a parameter after the first: the first counts
            insertBeforeEnd ("<PARAM id=\"drive\" value=\"77.7\"/>");
            break;
        case 9: // a second value before the first
            // The new element goes before the first parameter, so a search for the first child
            // with the id blend finds 12.3.
            replaceFirst ("<PARAM", "<PARAM id=\"blend\" value=\"12.3\"/><PARAM");
            break;
        case 10:
            replaceFirst ("</STATE>", "");
            break;
        case 11:
            // Turns the first self-closed element into an open one, so the next closing tag no
            // longer matches it.
            replaceFirst ("/>", ">");
            break;
        case 12:
            replaceFirst ("?>", "?><!DOCTYPE STATE [<!ENTITY v \"25\">]>");
            break;
        default:
            // Changes the opening quote alone, so the value runs on past its old closing quote.
            replaceFirst ("value=\"", "value='");
            break;
    }
    return textOf (xml);
}

std::string deepNesting (const std::string& text, std::mt19937_64& random)
{
    static const std::array<int, 11> depths{ 10, 100, 1000, 1998, 1999, 2000, 2001, 3000, 10000, 30000, 100000 };
    const auto depth = (size_t) pick (depths, random);
    auto xml = xmlOf (text);
    std::string open, close;
    // Three characters for an opening tag and four for a closing one: the greatest depth, 100000,
    // takes 300000 and 400000 bytes.
    open.reserve (3 * depth);
    close.reserve (4 * depth);
    for (size_t i = 0; i < depth; ++i)
    {
        open += "<J>";
        close += "</J>";
    }

    switch (random() % 3)
    {
        case 0: // inside the state, beside its parameters
            if (const auto end = xml.rfind ("</STATE>"); end != std::string::npos)
                xml.insert (end, open + close);
            break;
        case 1: // around the state
            // The opening tags go right before the state, after whatever precedes it, so that an
            // XML declaration stays at the very start of the text.
            if (const auto begin = xml.find ("<STATE"); begin != std::string::npos)
            {
                xml.insert (begin, open);
                xml += close;
            }
            break;
        default: // inside, never closed
            if (const auto end = xml.rfind ("</STATE>"); end != std::string::npos)
                xml.insert (end, open);
            break;
    }
    return textOf (xml);
}

std::string manyElements (const std::string& text, std::mt19937_64& random)
{
    constexpr int count = 100000;
    auto xml = xmlOf (text);
    std::string elements;
    // Drawn once, outside the loop, so that the 100000 elements are of one sort: parameters with
    // unknown ids, empty foreign elements, or repeats of drive whose first value is 0.
    const auto kind = random() % 3;
    for (int i = 0; i < count; ++i)
    {
        if (kind == 0)
            elements += "<PARAM id=\"junk" + std::to_string (i) + "\" value=\"1\"/>";
        else if (kind == 1)
            elements += "<X/>";
        else
            elements += "<PARAM id=\"drive\" value=\"" + std::to_string (i % 100) + "\"/>";
    }

    // Duplicates of "drive" go first, so that they are the values found.
    const auto at = kind == 2 ? xml.find ("<PARAM") : xml.rfind ("</STATE>");
    if (at != std::string::npos)
        xml.insert (at, elements);
    return textOf (xml);
}

void damage (Kind kind, Damaged& damaged, const std::string& text, std::mt19937_64& random)
{
    auto& properties = damaged.properties;
    properties = { stateProperty (text) };
    // Refers into the vector, so it must not be used after properties is cleared, as missingKey
    // may do, or inserted into, as extraKeys does.
    auto& state = properties.front();

    switch (kind)
    {
        case Kind::valid:
            break;
        case Kind::flippedText:
        {
            auto damagedText = text;
            damageBytes (damagedText, random, random() % 2 == 0);
            state.value = withZero (damagedText);
            break;
        }
        case Kind::flippedXml:
        {
            auto xml = xmlOf (text);
            damageBytes (xml, random, false);
            state.value = withZero (textOf (xml));
            break;
        }
        case Kind::truncated:
            // The value holds one byte more than the text, its zero, and the new size is at most
            // the text's, so the zero is always lost. A text of 10 characters keeps 0 to 10 of its
            // 11 bytes.
            state.value.resize (random() % (text.size() + 1));
            break;
        case Kind::emptyValue:
            state.value.resize (random() % 2);
            break;
        case Kind::lengthPrefix:
            state.value = withZero (lengthPrefixed (text, random));
            break;
        case Kind::wrongType:
        {
            static const std::array<std::string, 7> types{ atomType ("Int"),
                                                           atomType ("Chunk"),
                                                           atomType ("Path"),
                                                           atomType ("URI"),
                                                           atomType ("Float"),
                                                           "",
                                                           "http://example.org/unknown-type" };
            state.type = pick (types, random);
            // Half of these keep the full text under the wrong type; the others also get a size of
            // 0, 1, 4 or 8 bytes, as a number might have.
            if (random() % 2 == 0)
                state.value.resize ((size_t) pick (std::array<int, 4>{ 0, 4, 8, 1 }, random));
            break;
        }
        case Kind::missingKey:
            if (random() % 2 == 0)
                properties.clear();
            else
                state.key = random() % 2 == 0 ? stateKey() + "s" : "http://example.org/state";
            break;
        case Kind::extraKeys:
        {
            HostedLv2::Property program{ programKey(), atomType ("Int"), {}, LV2_STATE_IS_POD };
            const std::array<juce::int32, 5> programs{ 0, 1, -1, 2147483647, (juce::int32) random() };
            const auto value = pick (programs, random);
            // The size 4, that of the value, stands twice and so comes up two times in five. At 2
            // bytes the number is cut, at 8 it is followed by zeros, and at 0 there is nothing to
            // copy.
            const std::array<size_t, 5> sizes{ 4, 4, 0, 2, 8 };
            program.value.resize (pick (sizes, random));
            if (!program.value.empty())
                std::memcpy (program.value.data(), &value, juce::jmin (program.value.size(), sizeof (value)));
            if (random() % 4 == 0)
                program.type = atomType ("String");
            // The offset is 0 or 1, so the program comes before or after the state property; the
            // unknown property below then goes last.
            properties.insert (properties.begin() + (long) (random() % 2), program);
            properties.push_back ({ "http://example.org/other", atomType ("String"), withZero ("other"), 0 });
            break;
        }
        case Kind::nonUtf8:
            state.value = withZero (nonUtf8 (text, random));
            break;
        case Kind::hostileNumber:
            state.value = withZero (hostileNumber (text, random));
            break;
        case Kind::damagedXml:
            state.value = withZero (damagedXml (text, random));
            break;
        case Kind::deepNesting:
            state.value = withZero (deepNesting (text, random));
            break;
        case Kind::manyElements:
            state.value = withZero (manyElements (text, random));
            break;
        case Kind::numKinds:
            break;
    }
}
} // namespace

const char* name (Kind kind)
{
    switch (kind)
    {
        case Kind::valid:
            return "valid";
        case Kind::flippedText:
            return "flipped base64 text";
        case Kind::flippedXml:
            return "flipped XML";
        case Kind::truncated:
            return "truncated";
        case Kind::emptyValue:
            return "empty value";
        case Kind::lengthPrefix:
            return "length prefix";
        case Kind::wrongType:
            return "wrong type";
        case Kind::missingKey:
            return "missing key";
        case Kind::extraKeys:
            return "extra keys";
        case Kind::nonUtf8:
            return "non-UTF-8";
        case Kind::hostileNumber:
            return "hostile number";
        case Kind::damagedXml:
            return "damaged XML";
        case Kind::deepNesting:
            return "deep nesting";
        case Kind::manyElements:
            return "100 000 elements";
        case Kind::numKinds:
            break;
    }
    // Reached for numKinds and for values outside the enumeration. With no default case in the
    // switch, compilers can warn when a new kind is left out.
    return "?";
}

std::string stateKey() { return CHARREL_LV2_URI ":StateString"; }
std::string programKey() { return CHARREL_LV2_URI ":Program"; }

// The value's size counts the terminating zero, which the truncated kind relies on.
HostedLv2::Property stateProperty (const std::string& text)
{
    return { stateKey(), atomType ("String"), withZero (text), LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE };
}

Damaged make (const std::vector<std::string>& sources, uint64_t seed, int index)
{
    // A generator of its own for each index lets a process that starts in the middle of a series
    // make state 500 without making the ones before it. The product wraps modulo 2^64, which is
    // well defined for unsigned numbers.
    std::mt19937_64 random (seed * 0x9e3779b97f4a7c15ull + (uint64_t) index);
    Damaged damaged;
    // The kind depends on the index alone, not on the seed: index 15 gives 15 % 14 = 1,
    // flippedText. A run of fourteen successive indices therefore covers the whole cycle.
    damaged.kind = kindCycle[(size_t) index % kindCycle.size()];
    damaged.source = (size_t) (random() % sources.size());
    damage (damaged.kind, damaged, sources[damaged.source], random);
    return damaged;
}
} // namespace DamagedLv2States
