/*
 * Checks how the processor describes itself to a host, then how it saves its parameters and
 * restores them from bytes of any quality. Helpers build a blob by hand (an 8-byte header, then
 * XML), feed it to a processor and read back the plain parameter values as one comparable triple.
 * A restore is expected to take the whole blob or leave the parameters as they were, so the tests
 * compare values before and after it. The later tests also save again and compare bytes, which
 * shows leftovers in the stored tree that the values alone would hide. No test prepares or runs
 * audio, and no processor is shared between tests.
 */
#include "engine/CharrelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace
{
// As a little-endian integer this puts 0x56 'V' first and 0x21 '!' last, so the bytes in the file
// read in the order of the text.
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"

// The plain values, page as its index, in the order drive, blend, page; the brace lists in the
// tests depend on that order.
struct ParameterValues
{
    float drive, blend, page;
    // Exact comparison on purpose: a refused restore must leave the very same floats. A NaN is
    // unequal even to itself and so fails a comparison, while -0 equals 0 and can only be told
    // apart in the saved bytes.
    bool operator== (const ParameterValues& o) const { return drive == o.drive && blend == o.blend && page == o.page; }
};

// The raw values are in the parameter's own range, not 0 to 1: drive at 42.5 % reads 42.5 and the
// third page reads 2.
ParameterValues valuesOf (CharrelProcessor& p)
{
    return { p.parameters.getRawParameterValue ("drive")->load(), p.parameters.getRawParameterValue ("blend")->load(),
             p.parameters.getRawParameterValue ("page")->load() };
}

void setPlain (CharrelProcessor& p, const juce::String& id, float plainValue)
{
    // The id must be one from the layout, because the lookup gives null for an unknown one.
    auto* param = p.parameters.getParameter (id);
    // The host call takes a normalised value, so 42.5 goes in as 0.425 and page 2 of 0 to 2 as
    // 1.0.
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// The saved-state wrapper written by hand: magic, stated length, then the given bytes.
juce::MemoryBlock wrapBytes (const std::string& utf8, juce::int64 statedLength = -1, bool zeroTerminate = true)
{
    // A negative statedLength means "state the true length", counting the zero byte. The argument
    // is 64 bits wide so that a length such as 0x80000010 can be passed without turning into that
    // negative marker. A stated length changes only the header field, never the number of bytes
    // written, which is how the tests build headers that disagree with their data.
    juce::MemoryBlock block;
    const auto length = statedLength >= 0 ? (juce::uint32) statedLength : (juce::uint32) (utf8.size() + 1);
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) stateMagic);
    out.writeInt ((int) length);
    out.write (utf8.data(), utf8.size());
    if (zeroTerminate)
        out.writeByte (0);
    // While the stream is writing, the block can be larger than its content; flushing trims it to
    // the bytes written. Without that, the blob's size would no longer be the one the cases rely
    // on, such as exactly 8 for a bare header.
    out.flush();
    return block;
}

// For text that is valid UTF-8. Broken byte sequences have to go through wrapBytes, since a
// juce::String is not meant to hold them.
juce::MemoryBlock wrapXml (const juce::String& xmlText, juce::int64 statedLength = -1, bool zeroTerminate = true)
{
    return wrapBytes (xmlText.toStdString(), statedLength, zeroTerminate);
}

// Page is an int so that it prints as "1" and not "1.0"; one case below searches for value="1"
// with its closing quote, which matches page but not the 10 or 20 of the others.
juce::String stateXml (const juce::String& tag, float drive, float blend, int page)
{
    return "<" + tag + "><PARAM id=\"drive\" value=\"" + juce::String (drive) + "\"/><PARAM id=\"blend\" value=\""
           + juce::String (blend) + "\"/><PARAM id=\"page\" value=\"" + juce::String (page) + "\"/></" + tag + ">";
}
} // namespace

TEST (ProcessorIdentity, SmallOverrides)
{
    CharrelProcessor p;
    EXPECT_EQ (p.getName(), "Charrel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    // With no bypass parameter, JUCE's wrappers call processBlockBypassed when the host bypasses
    // the plug-in; returning one would leave bypassing to processBlock.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorParameters, LayoutInHostOrder)
{
    CharrelProcessor p;
    const auto& params = p.getParameters();
    // Fatal on failure, because the loop below indexes the list by the three expected entries.
    ASSERT_EQ (params.size(), 3);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* label;
        float defaultPlain;
    };
    // The order is part of the contract: hosts can address parameters by index, so swapping two
    // entries would move existing automation to the wrong control.
    const Expected expected[] = { { "drive", "Drive", "%", 0.0f },
                                  { "blend", "Blend", "%", 100.0f },
                                  { "page", "Page", "", 0.0f } };

    for (int i = 0; i < 3; ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), expected[i].id);
        EXPECT_EQ (param->getName (100), expected[i].name);
        EXPECT_EQ (param->getLabel(), expected[i].label);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        // The default is stored normalised, so it is converted back before comparing: blend's 1.0
        // becomes 100. The conversion can round, hence the tolerant comparison.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), expected[i].defaultPlain);
    }

    for (auto* id : { "drive", "blend" })
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (p.parameters.getParameter (id));
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (f->range.start, 0.0f);
        EXPECT_EQ (f->range.end, 100.0f);
        EXPECT_FLOAT_EQ (f->range.interval, 0.1f);
        EXPECT_EQ (f->range.skew, 1.0f);
        EXPECT_FALSE (f->range.symmetricSkew);
    }

    auto* page = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("page"));
    ASSERT_NE (page, nullptr);
    // Page is saved as an index, so the order of the names matters as much as their spelling:
    // reordering them would make an old session with page 2 open on something other than "Well".
    EXPECT_EQ (page->choices, (juce::StringArray{ "Rare", "Medium", "Well" }));
    EXPECT_EQ (page->getIndex(), 0);
}

TEST (ProcessorLayouts, OnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::createLCR(), Set::createLCR(), false },
    };

    // One instance serves all cases, since asking about a layout does not apply it.
    CharrelProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // Differs from the disabled cases above: those have a bus with no channels, here there is no
    // bus at all.
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (p.checkBusesLayoutSupported (noBuses));
}

TEST (ProcessorState, FreshStateBytes)
{
    CharrelProcessor p;
    juce::MemoryBlock state;
    p.getStateInformation (state);

    // Eight bytes of header and the closing zero make 9, so anything larger holds at least one
    // character of text.
    ASSERT_GT (state.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (state.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), stateMagic);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);

    // The plug-in's own length leaves out the closing zero byte, whereas wrapBytes counts it by
    // default. Restoring has to cope with both.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (state.getSize(), 8u + length + 1u); // the text, then one zero byte
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_FALSE (text.containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");

    std::map<juce::String, double> values;
    // The fallback of -1 keeps a missing value attribute from passing as the 0 expected for drive
    // and page.
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value", -1.0);
    // Has to come before the lookups: operator[] adds an absent key with 0.0, so a missing drive
    // would both read as the expected 0 and raise the count.
    EXPECT_EQ (values.size(), 3u);
    EXPECT_EQ (values["drive"], 0.0);
    EXPECT_EQ (values["blend"], 100.0);
    EXPECT_EQ (values["page"], 0.0);
}

TEST (ProcessorState, RoundTripToAnotherInstance)
{
    CharrelProcessor a;
    // All three differ from the defaults 0, 100 and 0, so a restore that did nothing in the second
    // instance would fail.
    setPlain (a, "drive", 42.5f);
    setPlain (a, "blend", 30.0f);
    setPlain (a, "page", 2.0f);
    juce::MemoryBlock state;
    a.getStateInformation (state);

    CharrelProcessor b;
    b.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (valuesOf (b), (ParameterValues{ 42.5f, 30.0f, 2.0f }));
}

TEST (ProcessorState, RestoreAcceptsOnlyWellFormedStateTrees)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool accepted;
    };

    auto withoutHeader = []
    {
        // The size includes the string's closing zero, so only the header is lacking. The first
        // four bytes are then "<STA", which is not the magic number.
        const auto text = stateXml ("STATE", 10.0f, 20.0f, 1).toStdString();
        return juce::MemoryBlock (text.data(), text.size() + 1);
    };
    auto badMagic = []
    {
        auto block = wrapXml (stateXml ("STATE", 10.0f, 20.0f, 1));
        static_cast<char*> (block.getData())[0] = 'X';
        return block;
    };

    // The accepted cases show what is tolerated: any letter case in the tag and a stated length
    // past the end, which is cut to the data present. 0x80000010 is -2147483632 as a signed int
    // and counts as no length. A length of 12 leaves "<STATE><PARA", which does not parse. The
    // 0xf4 byte opens a four-byte sequence that never comes; it follows complete XML, so it takes
    // a check of the text itself to refuse it.
    const Case cases[] = {
        { "upper-case tag", wrapXml (stateXml ("STATE", 10.0f, 20.0f, 1)), true },
        { "lower-case tag", wrapXml (stateXml ("state", 10.0f, 20.0f, 1)), true },
        { "mixed-case tag", wrapXml (stateXml ("StAtE", 10.0f, 20.0f, 1)), true },
        { "stated length beyond the data", wrapXml (stateXml ("STATE", 10.0f, 20.0f, 1), 100000), true },
        { "foreign tag", wrapXml (stateXml ("PRESET", 10.0f, 20.0f, 1)), false },
        { "tag with a prefix", wrapXml (stateXml ("XSTATE", 10.0f, 20.0f, 1)), false },
        { "no header", withoutHeader(), false },
        { "wrong magic", badMagic(), false },
        { "zero length", wrapXml (stateXml ("STATE", 10.0f, 20.0f, 1), 0), false },
        { "length with the top bit set", wrapXml (stateXml ("STATE", 10.0f, 20.0f, 1), 0x80000010LL), false },
        { "header only", wrapXml ("", 0, false), false },
        { "length cutting the XML short", wrapXml (stateXml ("STATE", 10.0f, 20.0f, 1), 12), false },
        { "not XML", wrapXml ("drive=10;blend=20"), false },
        { "a parameter missing", wrapXml (stateXml ("STATE", 10.0f, 20.0f, 1).replace ("id=\"blend\"", "id=\"bland\"")),
          false },
        { "a value missing", wrapXml (stateXml ("STATE", 10.0f, 20.0f, 1).replace ("value=\"1\"", "valve=\"1\"")),
          false },
        { "broken UTF-8 sequence at the end", wrapBytes (stateXml ("STATE", 10.0f, 20.0f, 1).toStdString() + "\xf4"),
          false },
    };

    for (const auto& c : cases)
    {
        CharrelProcessor p;
        // Start values that differ from both the defaults and the blob's 10, 20 and 1. A refused
        // blob that reset the parameters, or applied just one of them, would therefore show.
        setPlain (p, "drive", 55.0f);
        setPlain (p, "blend", 66.0f);
        setPlain (p, "page", 2.0f);
        const auto before = valuesOf (p);

        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        const auto after = valuesOf (p);

        if (c.accepted)
            EXPECT_EQ (after, (ParameterValues{ 10.0f, 20.0f, 1.0f })) << c.what;
        else
            EXPECT_EQ (after, before) << c.what;
    }
}

TEST (ProcessorState, ValuesThatAreNoNumberTakeTheDefault)
{
    CharrelProcessor p;
    // A NaN compares false with both ends of a range, so clamping cannot place it and the default
    // has to step in. Drive and blend start at their defaults here; page moving from 0 to 2 is
    // what shows that the blob was taken.
    const auto xml = juce::String ("<STATE><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"blend\" value=\"-nan\"/>")
                     + "<PARAM id=\"page\" value=\"inf\"/></STATE>";
    const auto blob = wrapXml (xml);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto v = valuesOf (p);
    EXPECT_EQ (v.drive, 0.0f);
    EXPECT_EQ (v.blend, 100.0f);
    EXPECT_EQ (v.page, 2.0f) << "infinity is a number: it clamps to the top of the range";
}

TEST (ProcessorState, EmptyAndNullBlobsAreIgnored)
{
    CharrelProcessor p;
    setPlain (p, "drive", 12.0f);
    const auto before = valuesOf (p);
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (nullptr, 100);
    // A correct header stating 4 bytes of text, with none following.
    const char eightBytes[8] = { 'V', 'C', '2', '!', 4, 0, 0, 0 };
    p.setStateInformation (eightBytes, 8);
    p.setStateInformation (eightBytes, -5);
    EXPECT_EQ (valuesOf (p), before);
}

namespace
{
// What a restore should accept, decided from the bytes alone: the wrapper's header, a positive
// stated length, and XML whose root tag is "STATE" in any case.
bool isValidStateBlob (const juce::MemoryBlock& blob)
{
    // Comes first because the header reads below need 8 bytes; exactly 8 would leave no text.
    if (blob.getSize() <= 8)
        return false;
    const auto* bytes = static_cast<const char*> (blob.getData());
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return false;
    // Read as signed, so lengths with the top bit set turn negative and fail with zero.
    const auto stated = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (stated <= 0)
        return false;
    const auto available = (int) blob.getSize() - 8;
    if (!juce::CharPointer_UTF8::isValidString (bytes + 8, juce::jmin (available, stated)))
        return false; // the text is UTF-8 by format
    auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, juce::jmin (available, stated)));
    // Looks at the root tag only. "<STATE></STATE>" passes here although a restore refuses a state
    // with a parameter missing. The fuzz loop can live with that, as it compares values only for
    // blobs refused here; the opposite error, refusing what the plug-in accepts, would make it
    // fail.
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("STATE");
}
} // namespace

TEST (ProcessorState, FuzzedBlobsNeverCrashAndChangeNothingUnlessValid)
{
    CharrelProcessor p;
    setPlain (p, "drive", 33.3f);
    setPlain (p, "blend", 44.4f);
    setPlain (p, "page", 1.0f);
    juce::MemoryBlock reference;
    p.getStateInformation (reference);
    const auto referenceValues = valuesOf (p);

    // A fixed seed repeats the same blobs on each run with the same standard library, so the
    // iteration number in a failure is enough to find the blob again.
    std::mt19937 rng (20261221);
    std::uniform_int_distribution<int> byte (0, 255);
    const juce::String tags[] = { "STATE", "state", "PARAM", "X", "" };

    int valid = 0;
    constexpr int iterations = 100000;
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        juce::MemoryBlock blob;
        switch (iteration % 4)
        {
            case 0: // pure noise, sometimes behind a correct magic number
            {
                // 0 to 63 bytes, so empty blobs and ones shorter than the header occur too.
                blob.setSize ((size_t) (rng() % 64));
                for (size_t i = 0; i < blob.getSize(); ++i)
                    blob[i] = (char) byte (rng);
                if (blob.getSize() >= 4 && (rng() & 1))
                    std::memcpy (blob.getData(), "VC2!", 4);
                break;
            }
            case 1: // the real state with a few bytes flipped
            {
                blob = reference;
                // One to four bytes are overwritten at random places. A new byte can equal the old
                // one or land in a digit, so some of these blobs stay valid.
                const int flips = 1 + (int) (rng() % 4);
                for (int f = 0; f < flips; ++f)
                    blob[rng() % blob.getSize()] = (char) byte (rng);
                break;
            }
            case 2: // the real state cut short or with a rewritten length field
            {
                blob = reference;
                // A cut leaves anywhere from nothing to all but the last byte. Losing just that
                // closing zero still leaves a valid blob, because the stated length covers the
                // text alone.
                if (rng() & 1)
                    blob.setSize (rng() % blob.getSize());
                else
                {
                    const auto length = (juce::uint32) rng();
                    std::memcpy (static_cast<char*> (blob.getData()) + 4, &length, 4);
                }
                break;
            }
            default: // well-formed wrapper around odd XML
            {
                // The tag may be empty, the closing tag may not match and is left out about one
                // time in three, and values run from -100 to 199, past both ends of drive's range.
                juce::String xml = "<" + tags[rng() % 5] + ">";
                const int children = (int) (rng() % 4);
                for (int c = 0; c < children; ++c)
                    xml << "<PARAM id=\"" << (rng() & 1 ? "drive" : "bogus") << "\" value=\""
                        << (int) (rng() % 300) - 100 << "\"/>";
                if (rng() % 3)
                    xml << "</" << tags[rng() % 5] << ">";
                blob = wrapXml (xml);
                break;
            }
        }

        const bool expectAccepted = isValidStateBlob (blob);
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        if (expectAccepted)
        {
            ++valid;
            // A valid blob may have changed the values, so the reference is loaded again;
            // otherwise the next refused blob would be compared with values it did not start from.
            p.setStateInformation (reference.getData(), (int) reference.getSize());
        }
        else
        {
            ASSERT_EQ (valuesOf (p), referenceValues) << "iteration " << iteration;
        }

        const auto v = valuesOf (p);
        ASSERT_TRUE (std::isfinite (v.drive) && std::isfinite (v.blend) && std::isfinite (v.page));
    }

    // The mix must exercise both branches.
    EXPECT_GT (valid, 100);
    // Each kind gets 25,000 turns. Of the third kind about half have the length rewritten, and
    // about half of those keep the top bit clear, which alone gives roughly 6,250 valid blobs.
    EXPECT_LT (valid, iterations / 2);
}

namespace
{
juce::MemoryBlock savedState (CharrelProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

// What the plug-in saves with these plain values, set as a host sets them.
juce::MemoryBlock stateWith (const ParameterValues& values)
{
    CharrelProcessor reference;
    setPlain (reference, "drive", values.drive);
    setPlain (reference, "blend", values.blend);
    setPlain (reference, "page", values.page);
    return savedState (reference);
}

// Finds the id first and then the next value attribute after it, so it needs text in which the id
// is present and comes before its value, as stateXml writes it. The 7 skips value=" to the first
// character of the old value.
juce::String withValue (const juce::String& xml, const juce::String& id, const juce::String& value)
{
    const auto at = xml.indexOf ("id=\"" + id + "\"");
    const auto start = xml.indexOf (at, "value=\"") + 7;
    return xml.replaceSection (start, xml.indexOf (start, "\"") - start, value);
}
} // namespace

TEST (ProcessorState, NextSaveHoldsOnlyTheValuesAsThePluginWritesThem)
{
    // Each case changes this one text, so whatever a case does not touch must come back as 10, 20
    // and 1.
    const auto stored = stateXml ("STATE", 10.0f, 20.0f, 1);
    juce::String junkParams;
    for (int i = 0; i < 1000; ++i)
        junkParams << "<PARAM id=\"junk" << i << "\" value=\"1\"/>";

    struct Case
    {
        const char* what;
        juce::String xml;
        ParameterValues taken;
    };
    // Text is read as far as it is a number: "12abc" gives 12 and "abc" gives 0. Then the range
    // applies: 1e39 is too large for a float and ends at 100 like infinity, 20.04 snaps to the 0.1
    // step as 20.0, and page 1.6 rounds to 2. With drive given twice, the first value counts, so
    // 77 is ignored.
    const Case cases[] = {
        { "as saved", stored, { 10.0f, 20.0f, 1.0f } },
        { "no number", withValue (stored, "drive", "abc"), { 0.0f, 20.0f, 1.0f } },
        { "a number and more", withValue (stored, "blend", "12abc"), { 10.0f, 12.0f, 1.0f } },
        { "infinity", withValue (stored, "drive", "inf"), { 100.0f, 20.0f, 1.0f } },
        { "minus infinity", withValue (stored, "blend", "-inf"), { 10.0f, 0.0f, 1.0f } },
        { "not a number", withValue (stored, "blend", "nan"), { 10.0f, 100.0f, 1.0f } },
        { "beyond a float", withValue (stored, "drive", "1e39"), { 100.0f, 20.0f, 1.0f } },
        { "beyond the range", withValue (stored, "page", "99999999999"), { 10.0f, 20.0f, 2.0f } },
        { "below the range", withValue (stored, "drive", "-5"), { 0.0f, 20.0f, 1.0f } },
        { "minus zero", withValue (stored, "drive", "-0"), { 0.0f, 20.0f, 1.0f } },
        { "another spelling", withValue (stored, "drive", "10.00"), { 10.0f, 20.0f, 1.0f } },
        { "off the step", withValue (stored, "blend", "20.04"), { 10.0f, 20.0f, 1.0f } },
        { "a page between two", withValue (stored, "page", "1.6"), { 10.0f, 20.0f, 2.0f } },
        { "lower-case tag", stateXml ("state", 10.0f, 20.0f, 1), { 10.0f, 20.0f, 1.0f } },
        { "unknown elements",
          stored.replace ("</STATE>", "<JUNK a=\"b\"><MORE/></JUNK>text</STATE>"),
          { 10.0f, 20.0f, 1.0f } },
        { "1000 unknown parameters", stored.replace ("</STATE>", junkParams + "</STATE>"), { 10.0f, 20.0f, 1.0f } },
        { "unknown attributes",
          stored.replace ("<STATE>", "<STATE junk=\"1\">").replace ("<PARAM ", "<PARAM x=\"y\" "),
          { 10.0f, 20.0f, 1.0f } },
        { "a second value after the first",
          stored.replace ("</STATE>", "<PARAM id=\"drive\" value=\"77\"/></STATE>"),
          { 10.0f, 20.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        CharrelProcessor p;
        const auto blob = wrapXml (c.xml);
        // Twice: a value the parameter cannot hold must not survive a second restore either.
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (valuesOf (p), c.taken) << c.what;
        // The expected bytes come from a fresh instance set by the host's route, so any junk
        // element, extra attribute or odd spelling kept from the blob makes the saves differ. This
        // is also what catches "-0", which equals 0 in the value check above.
        EXPECT_EQ (savedState (p), stateWith (c.taken))
            << c.what << ": saved " << savedState (p).toString().substring (8);
    }
}

TEST (ProcessorState, ASavedStateSavesAgainByteForByte)
{
    std::mt19937 rng (1101);
    for (int i = 0; i < 300; ++i)
    {
        CharrelProcessor a;
        // Steps of 0.001 over 0 to 1 match the 0.1 step of drive and blend, 0.425 being 42.5; page
        // lands on one of its three choices.
        for (auto* param : a.getParameters())
            param->setValueNotifyingHost ((float) (rng() % 1001) / 1000.0f);
        const auto saved = savedState (a);

        CharrelProcessor b;
        // Moves drive off its default first, so that a saved drive of 0 has to be restored and is
        // not just already there.
        setPlain (b, "drive", 99.0f);
        b.setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (savedState (b), saved) << saved.toString().substring (8);
        ASSERT_EQ (valuesOf (b), valuesOf (a));
    }
}
