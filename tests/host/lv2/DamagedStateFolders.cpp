// Writes damaged saved states where hosts read them from files, for the host tests that start a
// real host on them, and reads back what the Standalone saved:
//
//   charrel_damaged_state_folders OUT_FOLDER PER_KIND
//   charrel_damaged_state_folders --saved SETTINGS_FILE
//
// OUT_FOLDER/sessions/NN-KIND/ is a session folder as jalv saves one (manifest.ttl, state.ttl),
// its plug-in state damaged the ways of the LV2 restore test (DamagedLv2States), PER_KIND of each.
// OUT_FOLDER/settings/NN-KIND.settings is the Standalone's settings file with such a damaged
// "filterState", or damaged as a whole (cut short, ending inside a broken UTF-8 sequence, nested
// 100 000 deep, ...); NN-KIND.expected beside it holds the plain Drive, Blend and Page the
// Standalone should come up with on it: those of the state found in it, else the defaults.
//
// --saved prints the plain Drive, Blend and Page of the whole state in the settings file's
// "filterState", and exits 1 when it holds none.
//
// Exits 0 on success, 2 on bad arguments.

#include "DamagedLv2States.h"
#include "engine/CharrelProcessor.h"
#include "tests/host/common/SavedState.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>

namespace
{
constexpr uint64_t seed = 2021;
constexpr auto stringType = "http://lv2plug.in/ns/ext/atom#String";
constexpr auto intType = "http://lv2plug.in/ns/ext/atom#Int";

void writeFile (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
    out.write (bytes.data(), (std::streamsize) bytes.size());
}

// The bytes up to the first zero, as a Turtle string literal; bytes above 127 stay as they are.
std::string turtleLiteral (const std::vector<char>& value)
{
    std::string literal = "\"";
    for (const auto c : value)
    {
        if (c == 0)
            break;
        if (c == '"' || c == '\\')
            literal += std::string ("\\") + c;
        else if (c == '\n')
            literal += "\\n";
        else if (c == '\r')
            literal += "\\r";
        else if ((unsigned char) c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04X", (unsigned) (unsigned char) c);
            literal += escaped;
        }
        else
            literal += c;
    }
    return literal + "\"";
}

std::string turtleObject (const HostedLv2::Property& property)
{
    if (property.type == intType)
    {
        juce::int32 number = 0;
        if (!property.value.empty())
            std::memcpy (&number, property.value.data(), std::min (property.value.size(), sizeof (number)));
        return "\"" + std::to_string (number) + "\"^^<http://www.w3.org/2001/XMLSchema#int>";
    }
    if (property.type == stringType)
        return turtleLiteral (property.value);
    return turtleLiteral (property.value) + "^^<"
           + (property.type.empty() ? std::string ("http://example.org/no-type") : property.type) + ">";
}

void writeSession (const juce::File& folder, const DamagedLv2States::Damaged& damaged)
{
    const std::string uri = CHARREL_LV2_URI;
    writeFile (folder.getChildFile ("manifest.ttl"), "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                                     "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                                     "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                                                     "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <"
                                                         + uri + "> ;\n\trdfs:seeAlso <state.ttl> .\n");

    std::string properties;
    for (const auto& property : damaged.properties)
        properties += "\t\t<" + property.key + "> " + turtleObject (property) + " ;\n";
    writeFile (folder.getChildFile ("state.ttl"), "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                                  "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                                  "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                                                  "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <"
                                                      + uri + "> ;\n\tstate:state [\n" + properties + "\t] .\n");
}

// The bytes up to the first zero as an XML attribute value.
std::string xmlAttribute (const std::vector<char>& value)
{
    std::string escaped;
    for (const auto c : value)
    {
        if (c == 0)
            break;
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else if ((unsigned char) c < 0x20)
            escaped += "&#" + std::to_string ((int) c) + ";";
        else
            escaped += c;
    }
    return escaped;
}

std::string settingsWith (const std::string& filterState, const std::string& inside = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"filterState\" val=\""
           + filterState + "\"/>\n  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n" + inside + "</PROPERTIES>\n";
}

// The state in the settings file `file`, read as JUCE's properties file reader finds
// "filterState" and the Standalone's holder decodes it.
SavedState::Reading savedState (const juce::File& file)
{
    SavedState::Reading reading;
    if (const auto xml = juce::parseXMLIfTagMatches (file, "PROPERTIES"))
    {
        juce::String filterState;
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
                filterState = value->getFirstChildElement() != nullptr ? value->getFirstChildElement()->toString (
                                  juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                                       : value->getStringAttribute ("val");

        juce::MemoryBlock bytes;
        if (bytes.fromBase64Encoding (filterState) && bytes.getSize() > 0)
            reading = SavedState::read (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    return reading;
}

std::string plainValues (const std::array<float, 3>& normalised)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (3) << normalised[0] * 100.0f << " " << normalised[1] * 100.0f << " "
         << normalised[2] * 2.0f << "\n";
    return text.str();
}

// The plain values the Standalone comes up with on the settings file `file`: those of a whole
// state in it, else the defaults.
std::string expectedValues (const juce::File& file)
{
    const auto reading = savedState (file);
    return plainValues (reading.whole ? reading.values : std::array<float, 3>{ 0.0f, 1.0f, 0.0f });
}

void writeSettings (const juce::File& folder, const std::string& name, const std::string& bytes)
{
    const auto file = folder.getChildFile (name + ".settings");
    writeFile (file, bytes);
    writeFile (folder.getChildFile (name + ".expected"), expectedValues (file));
}

std::string repeated (const std::string& text, int count)
{
    std::string result;
    result.reserve (text.size() * (size_t) count);
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

std::string fileName (int number, const char* kind)
{
    return (juce::String (number).paddedLeft ('0', 2) + "-" + juce::String (kind).replaceCharacter (' ', '-'))
        .toStdString();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--saved")
    {
        const auto reading = savedState (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        if (!reading.whole)
            return 1;
        std::cout << plainValues (reading.values);
        return 0;
    }

    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " OUT_FOLDER PER_KIND\n";
        return 2;
    }
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto perKind = std::atoi (argv[2]);

    // States the plug-in saved, each with other values.
    std::mt19937_64 random (seed);
    std::vector<std::string> sources;
    for (int i = 0; i < 8; ++i)
    {
        CharrelProcessor processor;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost ((float) (random() % 1001) / 1000.0f);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        sources.push_back (state.toBase64Encoding().toStdString());
    }

    constexpr auto numKinds = (int) DamagedLv2States::Kind::numKinds;
    int number = 0;
    for (int index = 0; index < numKinds * perKind; ++index)
    {
        const auto damaged = DamagedLv2States::make (sources, seed, index);
        const auto name = fileName (number++, DamagedLv2States::name (damaged.kind));
        writeSession (out.getChildFile ("sessions").getChildFile (name), damaged);

        // The settings file keeps the text only: its damage, not the host's types and keys.
        const auto kind = damaged.kind;
        if (kind == DamagedLv2States::Kind::wrongType || kind == DamagedLv2States::Kind::missingKey
            || kind == DamagedLv2States::Kind::extraKeys || damaged.properties.empty())
            continue;
        const auto& state = damaged.properties.back();
        writeSettings (out.getChildFile ("settings"), name, settingsWith (xmlAttribute (state.value)));
    }

    // The settings file damaged as a whole.
    const auto settings = out.getChildFile ("settings");
    const auto valid = settingsWith (sources[0]);
    writeSettings (settings, fileName (number++, "ends inside UTF-8"), valid.substr (0, valid.size() - 1) + "\xf0\x9f");
    writeSettings (settings, fileName (number++, "cut inside UTF-8"),
                   valid.substr (0, valid.find ("val=\"") + 20) + "\xe2");
    writeSettings (settings, fileName (number++, "cut short"), valid.substr (0, valid.size() / 2));
    writeSettings (settings, fileName (number++, "empty"), "");
    writeSettings (settings, fileName (number++, "nested 100 000 deep"),
                   settingsWith (sources[1], repeated ("<J>", 100000) + repeated ("</J>", 100000)));
    writeSettings (settings, fileName (number++, "100 000 values"),
                   settingsWith (sources[2], repeated ("  <VALUE name=\"junk\" val=\"1\"/>\n", 100000)));
    writeSettings (settings, fileName (number++, "audio setup nested deep"),
                   settingsWith (sources[3], "  <VALUE name=\"audioSetup\">" + repeated ("<DEVICESETUP>", 30000)
                                                 + repeated ("</DEVICESETUP>", 30000) + "</VALUE>\n"));
    return 0;
}
