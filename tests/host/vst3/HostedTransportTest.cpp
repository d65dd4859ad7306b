// The built Charrel.vst3 under a play head that reports the transport: no burst after loop wraps,
// after returns from bypass, or at the start of playback in one-sample blocks. For every page,
// Drive 0, 50 and 100, on a sine and on pink noise, the output's peak stays within 1 dB of the
// peak the same settings settle at (around a bypass, of the larger of that and the dry peak).

#include "HostedPlugin.h"
#include "engine/TransportScenarios.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace transport = charrel::transport;

struct Peaks
{
    float steady = 0.0f, loopWraps = 0.0f, bypassReturns = 0.0f, oneSampleStart = 0.0f;
};

/** Each scenario on a freshly loaded and prepared instance at the given page and Drive. */
Peaks playScenarios (const juce::AudioBuffer<float>& material, int page, float drive)
{
    float (*const scenarios[4]) (transport::Player&){ transport::steadyPeak, transport::loopWrapPeak,
                                                      transport::bypassReturnPeak, transport::oneSampleStartPeak };
    float peaks[4]{};

    for (int s = 0; s < 4; ++s)
    {
        transport::PlayHead head;
        juce::String error;
        auto plugin =
            HostedPlugin::load (HostedPlugin::bundlePath(), transport::sampleRate, transport::hostBlock, error,
                                [&] (juce::AudioPluginInstance& instance)
                                {
                                    const auto parameters = HostedPlugin::findParameters (instance);
                                    parameters[HostedPlugin::drive]->setValueNotifyingHost (drive / 100.0f);
                                    parameters[HostedPlugin::page]->setValueNotifyingHost ((float) page / 2.0f);
                                    instance.setPlayHead (&head);
                                });
        if (plugin == nullptr)
        {
            ADD_FAILURE() << "cannot load " << HostedPlugin::bundlePath() << ": " << error;
            return {};
        }

        // One silent block carries the parameter values in; silence teaches the model nothing.
        juce::AudioBuffer<float> silence (2, 1);
        silence.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (silence, midi);

        transport::Player player (material, head, transport::hostCalls (*plugin));
        peaks[s] = scenarios[s](player);
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
    }

    return { peaks[0], peaks[1], peaks[2], peaks[3] };
}
} // namespace

TEST (HostedVst3Transport, NoBurstAfterLoopWrapsBypassReturnsOrAOneSampleStart)
{
    const char* const pageNames[]{ "Rare", "Medium", "Well" };
    const float oneDb = std::pow (10.0f, 1.0f / 20.0f);

    for (const auto signal : { transport::Signal::sine, transport::Signal::pink })
    {
        const auto material = transport::loopMaterial (signal);
        const float dryPeak = juce::jmax (material.getMagnitude (0, 0, transport::loopLength),
                                          material.getMagnitude (1, 0, transport::loopLength));
        for (int page = 0; page < 3; ++page)
            for (const float drive : { 0.0f, 50.0f, 100.0f })
            {
                const auto peaks = playScenarios (material, page, drive);
                const auto settings = juce::String (pageNames[page])
                                      + (signal == transport::Signal::sine ? " sine" : " pink") + " drive "
                                      + juce::String (drive, 0);
                std::printf ("%-22s steady %.3f  loop wraps %.3f  bypass returns %.3f  one-sample start %.3f\n",
                             settings.toRawUTF8(), peaks.steady, peaks.loopWraps, peaks.bypassReturns,
                             peaks.oneSampleStart);
                EXPECT_LE (peaks.loopWraps, peaks.steady * oneDb) << settings;
                EXPECT_LE (peaks.bypassReturns, juce::jmax (peaks.steady, dryPeak) * oneDb) << settings;
                EXPECT_LE (peaks.oneSampleStart, peaks.steady * oneDb) << settings;
            }
    }
}
