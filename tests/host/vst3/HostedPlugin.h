#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

/** The built Charrel.vst3 loaded through JUCE's own VST3 hosting, as a host sees it.

    All members are called on the message thread (the test program's main thread), except
    processBlock on the hosted instance, which belongs to one processing thread.
*/
namespace HostedPlugin
{
/** The parameters a host sees, as normalised values, in this order. */
enum Parameter
{
    drive,
    blend,
    page,
    bypass,
    numParameters
};
using Values = std::array<float, numParameters>;

/** The bundle under test: the one CHARREL_VST3 in the environment names, else this build's. */
juce::String bundlePath();

/** Loads the bundle at `bundlePath` and prepares it for stereo blocks of `blockSize` samples at
    `sampleRate`; `beforePrepare`, when given, runs on the loaded instance first (parameter values
    set there reach the plug-in with its preparation). Returns nullptr and fills `error` when it
    cannot be loaded. */
std::unique_ptr<juce::AudioPluginInstance>
load (const juce::String& bundlePath, double sampleRate, int blockSize, juce::String& error,
      const std::function<void (juce::AudioPluginInstance&)>& beforePrepare = {});

/** Dispatches the host's messages until `done` returns true or `seconds` have passed; returns
    the last result of `done`. */
bool dispatchMessagesUntil (const std::function<bool()>& done, double seconds);

/** The hosted parameters by name; nullptr for one the plug-in does not show. */
std::array<juce::AudioProcessorParameter*, numParameters> findParameters (juce::AudioProcessor& instance);

/** The current normalised values of the hosted parameters (NaN for a missing one). */
Values readValues (juce::AudioProcessor& instance);

/** The plug-in component's own state, as the host stores it for a session (the IComponent
    state inside JUCE's host state). Empty when the plug-in gives none. */
juce::MemoryBlock componentState (juce::AudioPluginInstance& instance);

/** Hands `state` to the plug-in as its component state, the way a host restores a session. */
void restoreComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);
} // namespace HostedPlugin
