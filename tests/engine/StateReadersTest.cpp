// JUCE's readers under the plug-in's restore paths (the LV2 wrapper's and the Standalone's base64
// text, the XML parser, UTF-8 text), on the damaged input the build's JUCE patches bound.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string repeated (const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}
} // namespace

TEST (StateReaders, Base64LengthIsBoundedByTheText)
{
    juce::MemoryBlock original;
    for (int i = 0; i < 157; ++i)
        original.append (&i, 1);
    const auto text = original.toBase64Encoding();
    const auto encoded = text.fromFirstOccurrenceOf (".", false, false);
    const auto capacity = (size_t) encoded.length() * 6 / 8; // what the characters can hold

    struct Case
    {
        const char* length;
        bool decodes;
        size_t size;
    };
    const Case cases[] = {
        { "157", true, 157 },
        { "100", true, 100 },
        { "0", true, 0 },
        { "158", true, capacity },
        { "100000", true, capacity },
        { "2147483647", true, capacity },
        { "2147483648", true, capacity },
        { "4294967453", true, capacity },
        { "99999999999", true, capacity },
        { "-1", false, 0 },
        { "-157", false, 0 },
        { "-2147483648", false, 0 },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock decoded;
        EXPECT_EQ (decoded.fromBase64Encoding (juce::String (c.length) + "." + encoded), c.decodes) << c.length;
        EXPECT_EQ (decoded.getSize(), c.size) << c.length;
        const auto common = juce::jmin (decoded.getSize(), original.getSize());
        if (common > 0)
        {
            EXPECT_EQ (std::memcmp (decoded.getData(), original.getData(), common), 0) << c.length;
        }
    }
}

TEST (StateReaders, XmlNestingIsBoundedAt2000Levels)
{
    struct Case
    {
        int depth;
        bool parses;
    };
    for (const auto& c : { Case{ 1, true }, Case{ 1999, true }, Case{ 2000, true }, Case{ 2001, false },
                           Case{ 30000, false }, Case{ 100000, false } })
    {
        juce::XmlDocument document (repeated ("<J>", c.depth) + repeated ("</J>", c.depth));
        EXPECT_EQ (document.getDocumentElement() != nullptr, c.parses) << c.depth << " levels";
    }

    // The bound counts the open elements, not all of them.
    const auto wide = "<STATE>" + repeated ("<A><B/></A>", 5000) + "</STATE>";
    const auto xml = juce::parseXML (juce::String (wide));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 5000);
}

TEST (StateReaders, Utf8TextEndingInsideASequenceIsReadNoFurther)
{
    // A lead byte that announces more bytes than the text has: advancing stops at the zero.
    for (const char* text : { "ab\xc3", "ab\xe2\x82", "ab\xf0\x9f\x98", "ab\xf0", "ab\xf8\x88" })
    {
        const juce::String::CharPointerType start (text);
        auto p = start + 2;
        ++p;
        EXPECT_EQ (*p, 0u) << text;
        EXPECT_EQ (p.getAddress(), text + std::strlen (text)) << text;
    }

    // XML parsed in place from a file whose text ends so: the sanitizer build sees any read past
    // the end of the text.
    juce::TemporaryFile file (".xml");
    for (const std::string ending : { "\xf0", "\xf0\x9f", "\xe2\x82", "\xc3" })
    {
        const auto whole = "<PROPERTIES><VALUE name=\"a\" val=\"b\"/></PROPERTIES>" + ending;
        ASSERT_TRUE (file.getFile().replaceWithData (whole.data(), whole.size()));
        EXPECT_NE (juce::parseXML (file.getFile()), nullptr);
        const auto cut = "<PROPERTIES><VALUE name=\"a\" val=\"" + ending;
        ASSERT_TRUE (file.getFile().replaceWithData (cut.data(), cut.size()));
        EXPECT_EQ (juce::parseXML (file.getFile()), nullptr);
    }
}
