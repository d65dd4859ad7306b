#pragma once

#include "engine/aax/EntryPoints.h"

#include <string>

/** The built "Charrel.aaxplugin", opened with dlopen and started once for the whole test
    program, with its seven entry points looked up by name. */
struct LoadedPlugin
{
    void* handle = nullptr;
    aax::RegisterPluginProc registerPlugin = nullptr;
    aax::RegisterComponentProc registerComponent = nullptr;
    aax::GetClassFactoryProc getClassFactory = nullptr;
    aax::CanUnloadNowProc canUnloadNow = nullptr;
    aax::StartupProc startup = nullptr;
    aax::ShutdownProc shutdown = nullptr;
    aax::GetSdkVersionProc getSdkVersion = nullptr;

    /** The library, loaded and started on first use; fails the calling test when it cannot be. */
    static LoadedPlugin& get();

    /** The library's path on disk. */
    static std::string path() { return CHARREL_AAX_PLUGIN_PATH; }
};
