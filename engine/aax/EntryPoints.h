#pragma once

#include "engine/aax/AAX_ICollection.h"

/** Marks the entry points as the library's exports (every other symbol is hidden). */
#define CHARREL_AAX_ENTRY_POINT __attribute__ ((visibility ("default")))

// The library's only exports. The host loads the library, calls ACFStartup, registers the plug-in
// with its collection, and calls ACFShutdown once before unloading it. Host's main thread.
extern "C"
{
    /** Describes the plug-in to `collection` (see aax::describeEffect). */
    CHARREL_AAX_ENTRY_POINT AAX_Result ACFRegisterPlugin (AAX_ICollection* collection);

    /** Further components beyond the plug-in's description: there are none, so `*component`
        becomes null and the result is aax::resultNotFound. */
    CHARREL_AAX_ENTRY_POINT AAX_Result ACFRegisterComponent (std::uint32_t index, void** component);

    /** Class factories: the creation procedures go through the effect descriptor, so `*factory`
        becomes null and the result is aax::resultNotFound. */
    CHARREL_AAX_ENTRY_POINT AAX_Result ACFGetClassFactory (AAX_CTypeID classId, void** factory);

    /** aax::resultSuccess when no instance or editor is left, else aax::resultBusy. */
    CHARREL_AAX_ENTRY_POINT AAX_Result ACFCanUnloadNow();

    /** Starts JUCE for the library; calls nest with ACFShutdown. */
    CHARREL_AAX_ENTRY_POINT AAX_Result ACFStartup();

    /** Ends what the matching ACFStartup started. */
    CHARREL_AAX_ENTRY_POINT AAX_Result ACFShutdown();

    /** The version of the host interface the library was built for (aax::interfaceVersion). */
    CHARREL_AAX_ENTRY_POINT AAX_Result ACFGetSDKVersion (std::uint64_t* version);
}

/** The entry points' types, for a host that looks them up by name. */
namespace aax
{
using RegisterPluginProc = decltype (&ACFRegisterPlugin);
using RegisterComponentProc = decltype (&ACFRegisterComponent);
using GetClassFactoryProc = decltype (&ACFGetClassFactory);
using CanUnloadNowProc = decltype (&ACFCanUnloadNow);
using StartupProc = decltype (&ACFStartup);
using ShutdownProc = decltype (&ACFShutdown);
using GetSdkVersionProc = decltype (&ACFGetSDKVersion);
} // namespace aax
