/*
 * Has the built plug-in library describe itself to a recording host and checks what it said. The
 * library is loaded once and shared by all tests, while each fixture test gets its own collection
 * and a new registration in SetUp. Some tests compare the log text, which fixes the order of
 * calls; others follow the recorded objects and pointers. Two tests outside the fixture cover a
 * host that gives no descriptor and a registration after an extra startup and shutdown.
 */
#include "LoadedPlugin.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// Four characters as a 32-bit code, the first in the most significant byte.
constexpr std::uint32_t code (const char (&text)[5])
{
    // Each char goes through uint8_t first, because a negative char would otherwise fill the upper
    // bits with ones. "cedt" gives 0x63656474. The array parameter takes four characters and the
    // terminator, so a literal of another length does not compile.
    return (std::uint32_t (std::uint8_t (text[0])) << 24) | (std::uint32_t (std::uint8_t (text[1])) << 16)
           | (std::uint32_t (std::uint8_t (text[2])) << 8) | std::uint32_t (std::uint8_t (text[3]));
}

constexpr std::uint32_t monoStem = 0x00000001;
constexpr std::uint32_t stereoStem = 0x00010002;

// One row of expected values: the stems are compared with properties 51 and 52, the two ids with
// properties 13 and 14.
struct Configuration
{
    std::uint32_t input, output;
    std::uint32_t nativeId, audioSuiteId;
};

// The order counts: row 0 must be the first component registered and row 1 the second.
const Configuration expectedConfigurations[]{
    { monoStem, monoStem, code ("jcbb"), code ("jybb") },
    { stereoStem, stereoStem, code ("jccc"), code ("jycc") },
};

// The calls one component takes, from its creation to its adding, given the order in which the
// components and property maps were handed out.
std::vector<std::string> expectedComponentCalls (int index, const Configuration& configuration)
{
    // One index serves both component and map, which holds only while each component asks for
    // exactly one map before the next component is made.
    const auto c = "component " + std::to_string (index) + " ";
    const auto p = "properties " + std::to_string (index) + " addProperty ";
    // Render context fields in pointer units: input, output, length, bypass, private data.
    return { "effect newComponentDescriptor -> component " + std::to_string (index),
             c + "addAudioIn 0",
             c + "addAudioOut 1",
             c + "addAudioBufferLength 2",
             c + "addDataInPort 3 4",
             c + "addPrivateData 4 8",
             c + "newPropertyMap -> properties " + std::to_string (index),
             p + "11 " + hex32 (code ("Tmsl")),
             p + "12 " + hex32 (code ("Chrl")),
             p + "60 " + hex32 (1),
             p + "51 " + hex32 (configuration.input),
             p + "52 " + hex32 (configuration.output),
             p + "151 " + hex32 (0),
             p + "13 " + hex32 (configuration.nativeId),
             p + "14 " + hex32 (configuration.audioSuiteId),
             p + "304 " + hex32 (1),
             p + "309 " + hex32 (1),
             c + "addProcessProcNative proc properties " + std::to_string (index),
             "effect addComponent component " + std::to_string (index) };
}

class Registration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here also skips the test body, so nothing is called through a null entry
        // point.
        ASSERT_NE (plugin.handle, nullptr);
        result = plugin.registerPlugin (&collection);
    }

    LoadedPlugin& plugin = LoadedPlugin::get();
    // New for every test, so its log holds exactly one registration, whichever tests ran before.
    RecordingCollection collection;
    // Starts as a failure, so a registration that never ran cannot look successful.
    AAX_Result result = aax::resultFailed;
};
} // namespace

TEST_F (Registration, DescribesTheEffectAndPackageInOrder)
{
    EXPECT_EQ (result, aax::resultSuccess);

    std::vector<std::string> expected{ "collection newDescriptor -> effect 0",
                                       "effect addName Charrel",
                                       "effect addCategory 0x00000040",
                                       "effect addResourceInfo 0 CharrelPageTables.xml",
                                       "effect addProcPtr " + hex32 (code ("cedt")) + " proc",
                                       "effect addProcPtr " + hex32 (code ("cprc")) + " proc" };
    // Each component is described completely before the next begins: 19 lines each, which with the
    // 6 before and 5 after makes 49.
    for (int i = 0; i < 2; ++i)
    {
        const auto component = expectedComponentCalls (i, expectedConfigurations[i]);
        expected.insert (expected.end(), component.begin(), component.end());
    }
    // Adjacent string literals join into one, so the long package name is a single log entry.
    expected.insert (expected.end(),
                     { "collection addEffect com.tamsel.charrel effect 0", "collection setManufacturerName Tamsel",
                       "collection addPackageName Three obscure preamps, one knob each, in three strengths: rare, "
                       "medium and well.",
                       "collection addPackageName Charrel", "collection setPackageVersion 0x00000103" });

    // Comparing the whole vector makes an extra, missing or moved call fail, not just a wrong
    // argument.
    EXPECT_EQ (collection.log, expected);
}

TEST_F (Registration, NamesTheEffectOnceAndShowsNoMeters)
{
    int names = 0, meters = 0;
    for (const auto& call : collection.log)
    {
        // rfind from position 0 can match only at the start of the line, so this is a prefix test.
        names += call.rfind ("effect addName ", 0) == 0 ? 1 : 0;
        meters += call.rfind ("effect addMeterDescription", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ (names, 1);
    EXPECT_EQ (meters, 0);
}

TEST_F (Registration, OffersOnlyMonoToMonoAndStereoToStereo)
{
    // Guards the front() below, which is undefined on an empty vector.
    ASSERT_EQ (collection.effects.size(), 1u);
    const auto& effect = *collection.effects.front();

    std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
    for (const auto* component : effect.addedComponents)
    {
        // The cast is valid for a map made by newPropertyMap, since every one of those is a
        // RecordingPropertyMap.
        const auto* map = static_cast<const RecordingPropertyMap*> (component->processProperties);
        ASSERT_NE (map, nullptr);
        // A stem that was never added comes back as -1, which becomes 0xffffffff and matches
        // neither expected stem.
        pairs.emplace (std::uint32_t (map->valueOf (51)), std::uint32_t (map->valueOf (52)));
    }

    const std::set<std::pair<std::uint32_t, std::uint32_t>> expected{ { monoStem, monoStem },
                                                                      { stereoStem, stereoStem } };
    EXPECT_EQ (pairs, expected);
    EXPECT_EQ (pairs.count ({ monoStem, stereoStem }), 0u);
    EXPECT_EQ (pairs.count ({ stereoStem, monoStem }), 0u);
}

TEST_F (Registration, GivesEveryConfigurationItsOwnPluginIds)
{
    ASSERT_EQ (collection.effects.size(), 1u);
    std::vector<AAX_CPropertyValue> ids;
    for (const auto* component : collection.effects.front()->addedComponents)
    {
        const auto* map = static_cast<const RecordingPropertyMap*> (component->processProperties);
        ASSERT_NE (map, nullptr);
        ids.push_back (map->valueOf (13));
        ids.push_back (map->valueOf (14));
    }
    // Two components with two ids each. The set below drops duplicates, so any id used twice, or
    // two missing ids that both read -1, makes it smaller than the list.
    ASSERT_EQ (ids.size(), 4u);
    EXPECT_EQ (std::set<AAX_CPropertyValue> (ids.begin(), ids.end()).size(), ids.size());
}

TEST_F (Registration, HandsOverTheObjectsTheHostGaveOut)
{
    ASSERT_EQ (collection.effects.size(), 1u);
    const auto& effect = *collection.effects.front();
    EXPECT_EQ (collection.addedEffect, &effect);
    ASSERT_EQ (effect.components.size(), 2u);
    for (size_t i = 0; i < effect.components.size(); ++i)
    {
        // at() throws when fewer components were added than created, which fails the test instead
        // of reading past the end.
        EXPECT_EQ (effect.addedComponents.at (i), effect.components[i].get());
        // Map i belongs to component i because each component made one map in turn.
        EXPECT_EQ (effect.components[i]->processProperties, collection.maps.at (i).get());
        EXPECT_NE (effect.components[i]->renderProc, nullptr);
    }
    EXPECT_NE (effect.editorProc, nullptr);
    EXPECT_NE (effect.processorProc, nullptr);
}

// SetUp has registered by now, so this asks whether describing the plug-in alone keeps the library
// in use.
TEST_F (Registration, LeavesNoInstanceBehind) { EXPECT_EQ (plugin.canUnloadNow(), aax::resultSuccess); }

TEST (RegistrationWithoutDescriptors, StopsWithAFailureAndAddsNothing)
{
    auto& plugin = LoadedPlugin::get();
    ASSERT_NE (plugin.handle, nullptr);

    RecordingCollection collection;
    // Must be set before registering, which is why this test does not use the fixture.
    collection.givesDescriptors = false;
    EXPECT_NE (plugin.registerPlugin (&collection), aax::resultSuccess);
    // A single log line proves that no further call followed the null descriptor.
    EXPECT_EQ (collection.log, std::vector<std::string>{ "collection newDescriptor -> null" });
}

TEST (RegistrationAfterNestedStartup, StillDescribesTheEffect)
{
    auto& plugin = LoadedPlugin::get();
    ASSERT_NE (plugin.handle, nullptr);
    // This comes on top of the startup done when the library was loaded. The matching shutdown
    // must undo only this one, leaving registration working.
    EXPECT_EQ (plugin.startup(), aax::resultSuccess);
    EXPECT_EQ (plugin.shutdown(), aax::resultSuccess);

    RecordingCollection collection;
    EXPECT_EQ (plugin.registerPlugin (&collection), aax::resultSuccess);
    EXPECT_FALSE (collection.effects.empty());
}
