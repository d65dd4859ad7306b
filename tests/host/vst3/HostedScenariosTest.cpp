// The built Charrel.vst3 in JUCE's own VST3 host, through the scenarios the processor tests run
// on the engine: the table of Drive moves (and a session restored after preparation), and the
// table of garbage bursts on the input. At 48 kHz only; the processor tests cover the other rates.

#include "HostedPlugin.h"
#include "engine/DriveMoveScenarios.h"
#include "engine/GarbageBurstScenarios.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

namespace
{
using namespace charrel;

/** A loaded, prepared instance; parameter changes reach it with the next block, as a host sends
    automation. */
class Vst3Instance : public hosted::Instance
{
public:
    static hosted::Prepare maker()
    {
        return [] (double rate, float drive, int page) -> std::unique_ptr<hosted::Instance>
        {
            auto instance = std::make_unique<Vst3Instance>();
            instance->plugin = load (rate, drive, page);
            if (instance->plugin == nullptr)
                return nullptr;
            instance->parameters = HostedPlugin::findParameters (*instance->plugin);
            return instance;
        };
    }

    ~Vst3Instance() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
    }

    void automateDrive (float drive) override
    {
        parameters[HostedPlugin::drive]->setValueNotifyingHost (drive / 100.0f);
    }
    void automatePage (int page) override
    {
        parameters[HostedPlugin::page]->setValueNotifyingHost ((float) page / 2.0f);
    }

    void restoreDrive (float drive) override
    {
        // The session as another instance saved it with that Drive and this page.
        const int page = juce::roundToInt (parameters[HostedPlugin::page]->getValue() * 2.0f);
        auto saver = load (plugin->getSampleRate(), drive, page);
        ASSERT_NE (saver, nullptr);
        juce::AudioBuffer<float> silence (2, hosted::hostBlock);
        silence.clear();
        juce::MidiBuffer midi;
        saver->processBlock (silence, midi);
        juce::MemoryBlock session;
        saver->getStateInformation (session);
        saver->releaseResources();
        plugin->setStateInformation (session.getData(), (int) session.getSize());
    }

private:
    static std::unique_ptr<juce::AudioPluginInstance> load (double rate, float drive, int page)
    {
        juce::String error;
        auto plugin = HostedPlugin::load (HostedPlugin::bundlePath(), rate, hosted::hostBlock, error,
                                          [&] (juce::AudioPluginInstance& instance)
                                          {
                                              const auto found = HostedPlugin::findParameters (instance);
                                              found[HostedPlugin::drive]->setValueNotifyingHost (drive / 100.0f);
                                              found[HostedPlugin::page]->setValueNotifyingHost ((float) page / 2.0f);
                                          });
        if (plugin == nullptr)
            ADD_FAILURE() << "cannot load " << HostedPlugin::bundlePath() << ": " << error;
        return plugin;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::array<juce::AudioProcessorParameter*, HostedPlugin::numParameters> parameters{};
};

const char* const pageNames[]{ "Rare", "Medium", "Well" };
} // namespace

TEST (HostedVst3Scenarios, DriveMovesPeakAtMostOneDecibelOverTheSettledEnds)
{
    const auto prepare = Vst3Instance::maker();
    const double rate = 48000.0;
    constexpr int numMoves = (int) std::size (driveMoves::moves);

    for (const auto signal : { hosted::Signal::sine, hosted::Signal::pink })
    {
        const auto material = hosted::loopMaterial (signal, rate);
        for (int page = 0; page < 3; ++page)
        {
            const auto settled = driveMoves::settledPeaks (prepare, material, rate, page);
            float db[numMoves];
            for (int m = 0; m < numMoves; ++m)
                db[m] = driveMoves::overshootDb (prepare, material, rate, page, driveMoves::moves[m], settled);

            std::printf ("%-6s %-5s", pageNames[page], signal == hosted::Signal::sine ? "sine" : "pink");
            for (const float d : db)
                std::printf (" %+6.2f", d);
            std::printf ("\n");

            for (int m = 0; m < numMoves; ++m)
                EXPECT_LE (db[m], 1.0f) << pageNames[page] << " " << driveMoves::moves[m].name;
        }
    }
}

TEST (HostedVst3Scenarios, AGarbageBurstLeavesNoLastingTrace)
{
    const auto prepare = Vst3Instance::maker();
    const auto pink = hosted::loopMaterial (hosted::Signal::pink, garbageBursts::rate);

    for (int page = 0; page < 3; ++page)
        for (const bool pageChange : { false, true })
        {
            const auto over = garbageBursts::play (prepare, pink, page, garbageBursts::overAmplitude, pageChange);
            garbageBursts::Outcome outcomes[std::size (garbageBursts::amplitudes)];
            for (size_t a = 0; a < std::size (outcomes); ++a)
                outcomes[a] = garbageBursts::play (prepare, pink, page, garbageBursts::amplitudes[a], pageChange);

            const auto where = juce::String (pageNames[page]) + (pageChange ? " then a page change" : "");
            std::printf ("%-26s over %6.2f dB", where.toRawUTF8(), over.levelDb);
            for (const auto& outcome : outcomes)
                std::printf ("  %+7.2f%s", outcome.levelDb - over.levelDb,
                             outcome.finiteFromTheNextBlock ? "" : " NaN");
            std::printf ("\n");

            for (size_t a = 0; a < std::size (outcomes); ++a)
            {
                const auto what = where + " A = " + juce::String (garbageBursts::amplitudes[a]);
                EXPECT_TRUE (outcomes[a].finiteFromTheNextBlock) << what;
                EXPECT_NEAR (outcomes[a].levelDb, over.levelDb, 1.0f) << what;
            }
        }
}
