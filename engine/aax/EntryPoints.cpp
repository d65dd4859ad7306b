/*
 * Implements the library's C entry points. Registration is forwarded to describeEffect, the
 * component and class factory lookups find nothing, and unloading is refused while liveObjects is
 * non-zero. Startup and shutdown share a count, so JUCE stays initialised from the first startup
 * until the matching last shutdown.
 */
#include "engine/aax/EntryPoints.h"

#include "engine/aax/EffectDescription.h"
#include "engine/aax/LiveObjects.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
// Host's main thread only: the nesting of ACFStartup and ACFShutdown.
int startupCount = 0;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
} // namespace

extern "C"
{
    AAX_Result ACFRegisterPlugin (AAX_ICollection* collection)
    {
        if (collection == nullptr)
            return aax::resultNullArgument;
        return aax::describeEffect (*collection);
    }

    AAX_Result ACFRegisterComponent (std::uint32_t, void** component)
    {
        if (component == nullptr)
            return aax::resultNullArgument;
        *component = nullptr;
        return aax::resultNotFound;
    }

    AAX_Result ACFGetClassFactory (AAX_CTypeID, void** factory)
    {
        if (factory == nullptr)
            return aax::resultNullArgument;
        *factory = nullptr;
        return aax::resultNotFound;
    }

    AAX_Result ACFCanUnloadNow() { return aax::liveObjects.load() == 0 ? aax::resultSuccess : aax::resultBusy; }

    AAX_Result ACFStartup()
    {
        if (startupCount++ == 0)
            juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        return aax::resultSuccess;
    }

    AAX_Result ACFShutdown()
    {
        // A shutdown without a startup leaves the count at 0. After two startups, the first
        // shutdown lowers it from 2 to 1 and JUCE stays up; the second releases it.
        if (startupCount > 0 && --startupCount == 0)
            juceInitialiser.reset();
        return aax::resultSuccess;
    }

    AAX_Result ACFGetSDKVersion (std::uint64_t* version)
    {
        if (version == nullptr)
            return aax::resultNullArgument;
        *version = aax::interfaceVersion;
        return aax::resultSuccess;
    }
}
