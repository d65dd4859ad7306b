// The built Charrel.vst3 in JUCE's own VST3 host, through the scenarios the processor tests run
// on the engine: the table of Drive moves (and a session restored after preparation), and the
// table of garbage bursts on the input. At 48 kHz only; the processor tests cover the other rates.

#include "HostedPlugin.h"
#include "engine/DriveMoveScenarios.h"
#include "engine/GarbageBurstScenarios.h"

#include <gtest/gtest.h>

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

} // namespace

TEST (HostedVst3Scenarios, DriveMovesPeakAtMostOneDecibelOverTheSettledEnds)
{
    for (const auto& row : driveMoves::overshootTable (Vst3Instance::maker(), 48000.0))
    {
        row.print();
        for (int m = 0; m < driveMoves::numMoves; ++m)
            EXPECT_LE (row.db[m], 1.0f) << driveMoves::pageNames[row.page] << " " << driveMoves::moves[m].name;
    }
}

TEST (HostedVst3Scenarios, AGarbageBurstLeavesNoLastingTrace)
{
    for (const auto& row : garbageBursts::burstTable (Vst3Instance::maker()))
    {
        row.print();
        for (int a = 0; a < garbageBursts::numAmplitudes; ++a)
        {
            const auto what = row.where() + " A = " + juce::String (garbageBursts::amplitudes[a]);
            EXPECT_TRUE (row.outcomes[a].finiteFromTheNextBlock) << what;
            EXPECT_NEAR (row.outcomes[a].levelDb, row.over.levelDb, 1.0f) << what;
        }
    }
}
