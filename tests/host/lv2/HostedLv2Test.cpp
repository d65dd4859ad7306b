// The built Charrel.lv2 (the bundle, not the shared code) loaded by a host of our own through
// lilv: restoring damaged sessions in forked children, each value handed over at its size and
// ending at a no-access page; what the plug-in saves after each restore.
//
// CHARREL_LV2 in the environment names another bundle folder to try (e.g. an older build), and
// CHARREL_LV2_RESTORES another number of states to restore.

#include "HostedLv2.h"
#include "DamagedLv2States.h"
#include "engine/AllocationCounter.h"
#include "engine/CharrelProcessor.h"
#include "tests/host/common/ForkedRuns.h"
#include "tests/host/common/SavedState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sys/resource.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr auto stringType = "http://lv2plug.in/ns/ext/atom#String";
constexpr auto intType = "http://lv2plug.in/ns/ext/atom#Int";

// The most a restore and the save after it may take above what the plug-in held before.
constexpr long memoryLimitKb = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true; // memory is the sanitizer's own: shadow, red zones, quarantine
#else
constexpr bool sanitized = false;
#endif

// The three plain parameter values a host sets, Drive and Blend in 0.1 steps, Page 0 to 2.
std::array<float, 3> randomValues (std::mt19937_64& random)
{
    return { (float) (random() % 1001) / 10.0f, (float) (random() % 1001) / 10.0f, (float) (random() % 3) };
}

// What the plug-in writes for the normalised `values`: the save of an instance of its own code
// with those values set as a host sets them, in the text form JUCE's LV2 wrapper stores.
class ReferenceWriter
{
public:
    std::string textFor (const std::array<float, 3>& normalised)
    {
        CharrelProcessor processor;
        const auto& parameters = processor.getParameters();
        for (size_t i = 0; i < normalised.size(); ++i)
            parameters[(int) i]->setValueNotifyingHost (normalised[i]);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state.toBase64Encoding().toStdString();
    }

    std::string textForPlain (const std::array<float, 3>& plain)
    {
        CharrelProcessor processor;
        const auto& parameters = processor.getParameters();
        std::array<float, 3> normalised{};
        for (size_t i = 0; i < plain.size(); ++i)
            normalised[i] = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i])->convertTo0to1 (plain[i]);
        return textFor (normalised);
    }

    /** Whether `text` is what the plug-in writes for the values in it. */
    bool isCanonical (const std::string& text)
    {
        if (const auto found = canonical.find (text); found != canonical.end())
            return found->second;

        const auto reading = read (text);
        const auto result = reading.whole && textFor (reading.values) == text;
        canonical[text] = result;
        return result;
    }

    static SavedState::Reading read (const std::string& text)
    {
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (text);
        return SavedState::read (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }

private:
    std::map<std::string, bool> canonical;
};

// What the plug-in does with a damaged state: takes the values in it, or changes nothing.
struct Expected
{
    bool takes = false;
    std::array<float, 3> values{};
};

// What a child reports after a restore: the damaged state's kind and source and what the model
// expects of it (worked out in the child, which has the state at hand), the restore's status, the
// memory it took, and what the plug-in saved then.
struct Report
{
    int index = 0;
    DamagedLv2States::Kind kind = DamagedLv2States::Kind::valid;
    size_t source = 0;
    Expected expect;
    int status = 0;
    long memoryGrowthKb = 0;
    int propertiesStored = 0;
    bool storedStateKey = false;
    bool storedString = false;
    uint32_t storedFlags = 0;
    size_t storedSize = 0;
    bool storedTextTooLong = false;
    char storedText[2048]{};
};

// The resident memory of this process: now, and the most since the last reset.
struct Memory
{
    static long fieldKb (const char* field)
    {
        char buffer[4096];
        const auto fd = ::open ("/proc/self/status", O_RDONLY);
        const auto got = fd >= 0 ? ::read (fd, buffer, sizeof (buffer) - 1) : -1;
        if (fd >= 0)
            ::close (fd);
        if (got <= 0)
            return 0;
        buffer[got] = 0;
        const auto* at = std::strstr (buffer, field);
        return at != nullptr ? std::atol (at + std::strlen (field)) : 0;
    }

    // Lets VmHWM start again from the current resident size.
    static void resetPeak()
    {
        const auto fd = ::open ("/proc/self/clear_refs", O_WRONLY);
        if (fd >= 0)
        {
            [[maybe_unused]] const auto written = ::write (fd, "5", 1);
            ::close (fd);
        }
    }
};

void fillSaved (Report& report, const std::vector<HostedLv2::Property>& stored)
{
    report.propertiesStored = (int) stored.size();
    if (stored.empty())
        return;

    const auto& property = stored.front();
    report.storedStateKey = property.key == DamagedLv2States::stateKey();
    report.storedString = property.type == stringType;
    report.storedFlags = property.flags;
    report.storedSize = property.value.size();
    report.storedTextTooLong = property.value.size() >= sizeof (report.storedText);
    if (!report.storedTextTooLong && !property.value.empty())
        std::memcpy (report.storedText, property.value.data(), property.value.size());
}

Expected expected (const DamagedLv2States::Damaged& damaged)
{
    const HostedLv2::Property* state = nullptr;

    for (const auto& property : damaged.properties)
    {
        // JUCE's wrapper tries a program first: a four-byte atom:Int selects one and ends there.
        if (property.key == DamagedLv2States::programKey() && property.type == intType && property.value.size() == 4)
            return {};
        if (property.key == DamagedLv2States::stateKey())
            state = &property;
    }

    if (state == nullptr || state->type != stringType)
        return {};

    // The wrapper reads the value as 8-bit text of at most its size, then decodes it.
    const juce::String text (state->value.data(), state->value.size());
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (text);
    const auto reading = SavedState::read (static_cast<const char*> (bytes.getData()), bytes.getSize());
    return { reading.whole, reading.values };
}

struct KindCounts
{
    int restores = 0, crashes = 0, hangs = 0, wrongValues = 0, notCanonical = 0, tooMuchMemory = 0;
    long mostMemoryKb = 0;
};

std::vector<std::string> savedTexts (ReferenceWriter& writer, std::mt19937_64& random, int count)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back (writer.textForPlain (randomValues (random)));
    return texts;
}
} // namespace

TEST (HostedLv2, LoadsThroughLilvAndSavesItsState)
{
    HostedLv2 plugin (HostedLv2::bundlePath(), CHARREL_LV2_URI, sampleRate);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.error();

    const auto stored = plugin.save();
    ASSERT_EQ (stored.size(), 1u);
    EXPECT_EQ (stored[0].key, DamagedLv2States::stateKey());
    EXPECT_EQ (stored[0].type, stringType);
    ReferenceWriter writer;
    EXPECT_EQ (std::string (stored[0].value.data()), writer.textForPlain ({ 0.0f, 100.0f, 0.0f }))
        << "a fresh instance saves the defaults";
}

TEST (HostedLv2, RestoresDamagedStatesWithoutCrashOrHang)
{
    constexpr uint64_t seed = 21;
    std::mt19937_64 random (seed);
    ReferenceWriter writer;
    const auto sources = savedTexts (writer, random, 48);

    HostedLv2 plugin (HostedLv2::bundlePath(), CHARREL_LV2_URI, sampleRate);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.error();

    const auto restores = juce::SystemStats::getEnvironmentVariable ("CHARREL_LV2_RESTORES", "3500").getIntValue();
    std::array<KindCounts, (size_t) DamagedLv2States::Kind::numKinds> byKind{};
    std::vector<std::string> firstFaults;
    const auto fault = [&] (int index, const std::string& what)
    {
        if (firstFaults.size() < 12)
        {
            const auto damaged = DamagedLv2States::make (sources, seed, index);
            std::string value;
            if (!damaged.properties.empty())
                value = std::string (damaged.properties.back().value.begin(),
                                     damaged.properties.back().value.begin()
                                         + (long) std::min<size_t> (200, damaged.properties.back().value.size()));
            firstFaults.push_back (what + " at state " + std::to_string (index) + " ("
                                   + DamagedLv2States::name (damaged.kind) + "): " + value);
        }
    };

    ForkedRuns<Report>::Steps steps;
    steps.start = [&]
    {
        if (!sanitized)
        {
            // A backstop against a restore that would take the machine's memory (the sanitizer
            // reserves more address space than this allows).
            const rlimit limit{ (rlim_t) (Memory::fieldKb ("VmSize:") + 1536 * 1024) * 1024, RLIM_INFINITY };
            ::setrlimit (RLIMIT_AS, &limit);
        }
        Report report;
        fillSaved (report, plugin.save());
        return report;
    };
    steps.run = [&] (int index)
    {
        const auto damaged = DamagedLv2States::make (sources, seed, index);
        Report report;
        report.kind = damaged.kind;
        report.source = damaged.source;
        report.expect = expected (damaged);
        Memory::resetPeak();
        const auto residentBefore = Memory::fieldKb ("VmRSS:");
        report.status = (int) plugin.restore (damaged.properties);
        const auto stored = plugin.save();
        report.memoryGrowthKb = Memory::fieldKb ("VmHWM:") - residentBefore;
        fillSaved (report, stored);
        return report;
    };
    steps.check = [&] (const Report& before, const Report& after)
    {
        auto& counts = byKind[(size_t) after.kind];
        ++counts.restores;
        counts.mostMemoryKb = std::max (counts.mostMemoryKb, after.memoryGrowthKb);

        if (!sanitized && after.memoryGrowthKb > memoryLimitKb)
        {
            ++counts.tooMuchMemory;
            fault (after.index, "took " + std::to_string (after.memoryGrowthKb / 1024) + " MB");
        }

        const std::string text (after.storedText);
        const auto savedAsThePluginSaves = after.propertiesStored == 1 && after.storedStateKey && after.storedString
                                           && after.storedFlags == (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE)
                                           && !after.storedTextTooLong && after.storedSize == text.size() + 1
                                           && writer.isCanonical (text);
        if (!savedAsThePluginSaves)
        {
            ++counts.notCanonical;
            fault (after.index, "saved then " + std::to_string (after.propertiesStored) + " properties, "
                                    + std::to_string (after.storedSize)
                                    + " bytes, not as the plug-in writes: " + text.substr (0, 300));
            return;
        }

        const auto& expect = after.expect;
        const auto values = ReferenceWriter::read (text).values;
        bool right = true;

        if (after.kind == DamagedLv2States::Kind::valid)
            right = text == sources[after.source]; // saved again byte for byte
        else if (expect.takes)
            for (size_t i = 0; i < values.size(); ++i)
                right = right && SavedState::nearlyEqual (values[i], expect.values[i]);
        else
            right = text == std::string (before.storedText); // nothing changed

        if (!right)
        {
            ++counts.wrongValues;
            fault (after.index,
                   std::string (expect.takes ? "did not take the state's values" : "changed on a refused state")
                       + ", saved " + text.substr (0, 300));
        }
    };
    steps.fault = [&] (int index, bool hung, int signal)
    {
        auto& counts = byKind[(size_t) DamagedLv2States::make (sources, seed, index).kind];
        ++counts.restores;
        ++(hung ? counts.hangs : counts.crashes);
        fault (index, hung ? "hang" : "crash (signal " + std::to_string (signal) + ")");
    };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto totals = ForkedRuns<Report>::run (steps, restores, 250, 8, 30.0);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    std::cout << "restored " << totals.steps << " damaged LV2 states in " << seconds << " s: " << totals.crashes
              << " crashes, " << totals.hangs << " hangs\n";
    std::printf ("  %-20s %8s %8s %6s %10s %13s %10s %12s\n", "damage", "restores", "crashes", "hangs", "wrong",
                 "not as saved", "memory", "most memory");
    KindCounts sum;
    for (size_t kind = 0; kind < byKind.size(); ++kind)
    {
        const auto& c = byKind[kind];
        std::printf ("  %-20s %8d %8d %6d %10d %13d %10d %9.1f MB\n",
                     DamagedLv2States::name ((DamagedLv2States::Kind) kind), c.restores, c.crashes, c.hangs,
                     c.wrongValues, c.notCanonical, c.tooMuchMemory, (double) c.mostMemoryKb / 1024.0);
        sum.restores += c.restores;
        sum.crashes += c.crashes;
        sum.hangs += c.hangs;
        sum.wrongValues += c.wrongValues;
        sum.notCanonical += c.notCanonical;
        sum.tooMuchMemory += c.tooMuchMemory;
    }
    for (const auto& description : firstFaults)
        std::cout << "  " << description << "\n";
    std::cout.flush();

    EXPECT_EQ (totals.steps, restores);
    EXPECT_EQ (sum.restores, restores);
    EXPECT_EQ (totals.crashes, 0);
    EXPECT_EQ (totals.hangs, 0);
    EXPECT_EQ (sum.wrongValues, 0);
    EXPECT_EQ (sum.notCanonical, 0);
    EXPECT_EQ (sum.tooMuchMemory, 0);
}

TEST (HostedLv2, ARestoreThatRunsOutOfMemoryEndsInsideAndChangesNothing)
{
    std::mt19937_64 random (7);
    ReferenceWriter writer;
    const auto source = savedTexts (writer, random, 1).front();

    // A large state (100 000 elements beside the parameters), restored while one allocation in
    // the plug-in fails: the nth operator new from the restore's start throws, for n from 1 to
    // beyond the restore's last, so that the failure comes in JUCE's wrapper, the decoding, the
    // parser and the plug-in's own reading in turn.
    DamagedLv2States::Damaged large;
    for (int index = 0; large.kind != DamagedLv2States::Kind::manyElements; ++index)
        large = DamagedLv2States::make ({ source }, 7, index);
    const auto takes = expected (large);
    ASSERT_TRUE (takes.takes);

    HostedLv2 plugin (HostedLv2::bundlePath(), CHARREL_LV2_URI, sampleRate);
    ASSERT_TRUE (plugin.isLoaded()) << plugin.error();

    std::vector<long> failingNews;
    for (long n = 1; n < 4000000; n = n * 3 / 2 + 1)
        failingNews.push_back (n);

    struct Outcome
    {
        int failed = 0, unchanged = 0, took = 0, faults = 0;
    } outcome;
    ForkedRuns<Report>::Steps steps;
    steps.start = [&]
    {
        Report report;
        fillSaved (report, plugin.save());
        return report;
    };
    steps.run = [&] (int index)
    {
        Report report;
        std::unique_ptr<AllocationCounter::FailingAllocation> failing;
        report.status =
            (int) plugin.restore (large.properties,
                                  [&]
                                  {
                                      failing.reset (new AllocationCounter::FailingAllocation (
                                          AllocationCounter::FailingAllocation::nthNew (failingNews[(size_t) index])));
                                  });
        // Whether it failed goes out in the report's spare field.
        report.memoryGrowthKb = failing->fired() ? 1 : 0;
        failing.reset();
        fillSaved (report, plugin.save());
        return report;
    };
    steps.check = [&] (const Report& before, const Report& after)
    {
        const std::string text (after.storedText);
        const auto values = ReferenceWriter::read (text).values;
        const auto took = writer.isCanonical (text) && SavedState::nearlyEqual (values[0], takes.values[0])
                          && SavedState::nearlyEqual (values[1], takes.values[1])
                          && SavedState::nearlyEqual (values[2], takes.values[2]);
        const auto unchanged = text == std::string (before.storedText);
        const auto failed = after.memoryGrowthKb != 0;
        outcome.failed += failed ? 1 : 0;
        outcome.unchanged += failed && unchanged ? 1 : 0;
        outcome.took += took ? 1 : 0;
        if ((failed && !unchanged) || (!failed && !took))
        {
            ++outcome.faults;
            ADD_FAILURE() << "allocation " << failingNews[(size_t) after.index] << (failed ? " failed" : " never came")
                          << ", status " << after.status << ", saved " << text.substr (0, 200);
        }
    };
    steps.fault = [&] (int index, bool hung, int signal)
    {
        ++outcome.faults;
        ADD_FAILURE() << (hung ? "hang" : "crash, signal " + std::to_string (signal)) << " when allocation "
                      << failingNews[(size_t) index] << " failed";
    };

    const auto totals = ForkedRuns<Report>::run (steps, (int) failingNews.size(), 4, 4, 60.0);
    std::cout << "restores with a failing allocation: " << outcome.failed << " failed, " << outcome.unchanged
              << " of them changed nothing; " << outcome.took << " took the state\n";
    EXPECT_EQ (totals.steps, (int) failingNews.size());
    EXPECT_EQ (outcome.faults, 0);
    EXPECT_GT (outcome.failed, 10);
    EXPECT_GT (outcome.took, 0) << "no restore got past its last allocation";
}
