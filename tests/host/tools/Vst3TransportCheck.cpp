// Plays the loop-wrap, bypass-return and one-sample-start scenarios through the built VST3 bundle,
// hosted by JUCE's VST3 hosting with a play head that reports the transport, and prints the peaks:
//
//   charrel_vst3_transport PATH/Charrel.vst3
//
// For every page, Drive 0, 50 and 100, a sine and pink noise, the output's peak after loop wraps,
// bypass returns and at the start of playback must stay within 1 dB of the peak the same settings
// settle at (around a bypass, of the dry signal's). Exits 0 when it does everywhere, 1 when not,
// 2 when the bundle cannot be loaded.

#include "TransportScenarios.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
namespace transport = charrel::transport;

/** Loads the first plug-in of a VST3 bundle and prepares it for stereo at the given rate and
    largest block; null (with the reason in error) when it cannot. Message thread. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double rate, int largestBlock,
                                                     juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*types[0], rate, largestBlock, error);
    if (instance == nullptr)
        return nullptr;

    auto layout = instance->getBusesLayout();
    layout.inputBuses.clearQuick();
    layout.outputBuses.clearQuick();
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (!instance->setBusesLayout (layout))
    {
        error = "the plug-in refuses a stereo layout";
        return nullptr;
    }
    instance->setRateAndBufferSizeDetails (rate, largestBlock);
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: charrel_vst3_transport PATH/Charrel.vst3\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const char* const pageNames[]{ "Rare", "Medium", "Well" };
    const float oneDb = std::pow (10.0f, 1.0f / 20.0f);
    bool allWithin = true;

    for (const auto signal : { transport::Signal::sine, transport::Signal::pink })
    {
        const auto material = transport::loopMaterial (signal);
        const float dryPeak = juce::jmax (material.getMagnitude (0, 0, transport::loopLength),
                                          material.getMagnitude (1, 0, transport::loopLength));
        for (int page = 0; page < 3; ++page)
        {
            for (const float drive : { 0.0f, 50.0f, 100.0f })
            {
                float peaks[4]{};
                float (*const scenarios[4]) (transport::Player&){ transport::steadyPeak, transport::loopWrapPeak,
                                                                  transport::bypassReturnPeak,
                                                                  transport::oneSampleStartPeak };
                for (int s = 0; s < 4; ++s)
                {
                    juce::String error;
                    auto plugin = loadVst3 (bundle, transport::sampleRate, transport::hostBlock, error);
                    auto* driveParameter = plugin != nullptr ? parameterNamed (*plugin, "Drive") : nullptr;
                    auto* pageParameter = plugin != nullptr ? parameterNamed (*plugin, "Page") : nullptr;
                    if (driveParameter == nullptr || pageParameter == nullptr)
                    {
                        std::fprintf (stderr, "cannot load %s: %s\n", bundle.getFullPathName().toRawUTF8(),
                                      error.isEmpty() ? "no Drive or Page parameter" : error.toRawUTF8());
                        return 2;
                    }
                    driveParameter->setValueNotifyingHost (drive / 100.0f);
                    pageParameter->setValueNotifyingHost ((float) page / 2.0f);

                    transport::PlayHead head;
                    plugin->setPlayHead (&head);
                    plugin->prepareToPlay (transport::sampleRate, transport::hostBlock);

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

                const bool within = peaks[1] <= peaks[0] * oneDb && peaks[2] <= juce::jmax (peaks[0], dryPeak) * oneDb
                                    && peaks[3] <= peaks[0] * oneDb;
                allWithin &= within;
                std::printf ("%-6s %s drive %3.0f: steady %.3f  loop wraps %.3f  bypass returns %.3f  "
                             "one-sample start %.3f%s\n",
                             pageNames[page], signal == transport::Signal::sine ? "sine" : "pink", drive, peaks[0],
                             peaks[1], peaks[2], peaks[3], within ? "" : "  BURST");
                std::fflush (stdout);
            }
        }
    }

    return allWithin ? 0 : 1;
}
