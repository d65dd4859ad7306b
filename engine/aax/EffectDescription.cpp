/*
 * Queries a temporary processor and copies its answers into descriptors obtained from the host.
 * describeEffect fills in the effect-wide entries, then tries the input/output pairs of stem
 * formats and has describeComponent build one component for each accepted pair. The effect joins
 * the collection after its components, so a component that fails ends the description with the
 * effect not added. Null descriptors and the results of addComponent and addEffect decide the
 * returned code.
 */
#include "engine/aax/EffectDescription.h"

#include "engine/aax/AaxProcessorFactory.h"
#include "engine/aax/ProcessorEditorInstance.h"
#include "engine/aax/ProcessorInstance.h"
#include "engine/aax/StemFormats.h"

namespace aax
{
namespace
{
// A category not listed here counts as an ordinary parameter, so a new meter category needs its
// own case before the host is shown it.
bool isMeter (juce::AudioProcessorParameter::Category category)
{
    using P = juce::AudioProcessorParameter;
    switch (category)
    {
        case P::inputMeter:
        case P::outputMeter:
        case P::compressorLimiterGainReductionMeter:
        case P::expanderGateGainReductionMeter:
        case P::analysisMeter:
        case P::otherMeter:
            return true;
        default:
            return false;
    }
}

// Takes positions in the stem format list rather than channel sets, so the format codes and the
// sets used for the plug-in IDs come from the same entries.
AAX_Result describeComponent (AAX_IEffectDescriptor& effect, const juce::AudioProcessor& processor, int inputPosition,
                              int outputPosition)
{
    auto* component = effect.newComponentDescriptor();
    if (component == nullptr)
        return resultNullArgument;

    component->addAudioIn (fieldInput);
    component->addAudioOut (fieldOutput);
    component->addAudioBufferLength (fieldBufferLength);
    component->addDataInPort (fieldBypass, sizeof (std::int32_t));
    // The private block holds just a pointer to the instance, not the instance itself.
    component->addPrivateData (fieldPrivateData, std::int32_t (sizeof (PluginInstance*)));

    auto* properties = component->newPropertyMap();
    if (properties == nullptr)
        return resultNullArgument;

    const auto inputSet = channelSetAt (inputPosition);
    const auto outputSet = channelSetAt (outputPosition);

    properties->addProperty (propertyManufacturerId, AAX_CPropertyValue (JucePlugin_AAXManufacturerCode));
    properties->addProperty (propertyProductId, AAX_CPropertyValue (JucePlugin_AAXProductId));
    // The JUCE macros say what is disabled while the properties say what is enabled, hence the
    // inverted values here and for multi-mono.
    properties->addProperty (propertyCanBypass, JucePlugin_AAXDisableBypass ? 0 : 1);
    properties->addProperty (propertyInputStemFormat, AAX_CPropertyValue (stemFormatAt (inputPosition)));
    properties->addProperty (propertyOutputStemFormat, AAX_CPropertyValue (stemFormatAt (outputPosition)));
    properties->addProperty (propertyUsesGenericEditor, processor.hasEditor() ? 0 : 1);
    // The IDs depend on the channel layout, so each configuration is identified separately; the
    // last argument selects the AudioSuite ID instead of the real-time one.
    properties->addProperty (propertyNativePluginId,
                             processor.getAAXPluginIDForMainBusConfig (inputSet, outputSet, false));
    properties->addProperty (propertyAudioSuitePluginId,
                             processor.getAAXPluginIDForMainBusConfig (inputSet, outputSet, true));
    properties->addProperty (propertyMultiMonoSupported, JucePlugin_AAXDisableMultiMono ? 0 : 1);
    properties->addProperty (propertyObservesTransportState, 1);

    component->addProcessProcNative (renderNative, properties);
    return effect.addComponent (component);
}
} // namespace

AAX_Result describeEffect (AAX_ICollection& collection)
{
    // Declared before the processor so that it is destroyed after it, keeping JUCE alive for the
    // processor's whole life. JUCE counts these objects, so this one nests inside an initialiser
    // held elsewhere.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto processor = createAaxProcessor();
    if (processor == nullptr)
        return resultFailed;

    auto* effect = collection.newDescriptor();
    if (effect == nullptr)
        return resultNullArgument;

    juce::StringArray names{ JucePlugin_Name };
    names.addArray (processor->getAlternateDisplayNames());
    // The comparison is case-sensitive and keeps the first occurrence, so the main name stays in
    // front of the alternates.
    names.removeDuplicates (false);
    for (const auto& name : names)
        effect->addName (name.toRawUTF8());

    effect->addCategory (JucePlugin_AAXCategory);

    // A meter's ID is its parameter's index, so reordering the processor's parameters changes the
    // IDs the host sees.
    for (auto* parameter : processor->getParameters())
        if (isMeter (parameter->getCategory()))
            effect->addMeterDescription (AAX_CTypeID (parameter->getParameterIndex()),
                                         parameter->getName (64).toRawUTF8());

    const juce::String pageTableFile{ CHARREL_AAX_PAGE_TABLE_FILE };
    const juce::String pageTableDirectory{ CHARREL_AAX_PAGE_TABLE_DIRECTORY };
    if (pageTableFile.isNotEmpty())
        effect->addResourceInfo (resourcePageTableFile, pageTableFile.toRawUTF8());
    if (pageTableDirectory.isNotEmpty())
        effect->addResourceInfo (resourcePageTableDirectory, pageTableDirectory.toRawUTF8());

    // The casts discard the signatures, so the compiler cannot notice a creation function that no
    // longer matches its ID.
    effect->addProcPtr (reinterpret_cast<void*> (&ProcessorEditorInstance::create), procCreateEditor);
    effect->addProcPtr (reinterpret_cast<void*> (&ProcessorInstance::create), procCreateProcessor);

    // Every input/output pair of stem formats the processor accepts as its whole bus layout.
    for (int in = 0; in < numStemFormats; ++in)
    {
        for (int out = 0; out < numStemFormats; ++out)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (channelSetAt (in));
            layout.outputBuses.add (channelSetAt (out));
            if (!processor->checkBusesLayoutSupported (layout))
                continue;

            if (const auto result = describeComponent (*effect, *processor, in, out); result != resultSuccess)
                return result;
        }
    }

    // The package details are set whatever this returns, and its result is kept for the caller.
    const auto result = collection.addEffect (CHARREL_EFFECT_ID, effect);
    collection.setManufacturerName (JucePlugin_Manufacturer);
    collection.addPackageName (JucePlugin_Desc);
    collection.addPackageName (JucePlugin_Name);
    collection.setPackageVersion (JucePlugin_VersionCode);
    return result;
}
} // namespace aax
