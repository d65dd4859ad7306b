/*
 * Loads the plug-in library once per test run and shares its entry points with the tests. The
 * first call of get opens the library and looks up the symbols; a global test environment calls
 * startup before the tests and shutdown before closing the library.
 */
#include "LoadedPlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
template <typename Proc>
void lookUp (void* handle, const char* name, Proc& proc)
{
    proc = reinterpret_cast<Proc> (dlsym (handle, name));
    EXPECT_NE (proc, nullptr) << name;
}

// Opens and starts the library before the first test and shuts it down after the last, as a host
// would around its session.
class PluginEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        auto& plugin = LoadedPlugin::get();
        if (plugin.startup != nullptr)
        {
            EXPECT_EQ (plugin.startup(), aax::resultSuccess);
        }
    }

    void TearDown() override
    {
        auto& plugin = LoadedPlugin::get();
        if (plugin.shutdown != nullptr)
        {
            EXPECT_EQ (plugin.shutdown(), aax::resultSuccess);
        }
        if (plugin.handle != nullptr)
        {
            EXPECT_EQ (dlclose (plugin.handle), 0) << dlerror();
        }
        // Clears the stale pointers. The opened flag in get stays set, so a later call returns
        // this empty state and does not load the library again.
        plugin = {};
    }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// object and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new PluginEnvironment());
} // namespace

LoadedPlugin& LoadedPlugin::get()
{
    static LoadedPlugin plugin;
    static bool opened = false;
    if (!opened)
    {
        // Set before the attempt, so a failed open is reported once and not retried.
        opened = true;
        plugin.handle = dlopen (path().c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (plugin.handle, nullptr) << dlerror();
        if (plugin.handle != nullptr)
        {
            lookUp (plugin.handle, "ACFRegisterPlugin", plugin.registerPlugin);
            lookUp (plugin.handle, "ACFRegisterComponent", plugin.registerComponent);
            lookUp (plugin.handle, "ACFGetClassFactory", plugin.getClassFactory);
            lookUp (plugin.handle, "ACFCanUnloadNow", plugin.canUnloadNow);
            lookUp (plugin.handle, "ACFStartup", plugin.startup);
            lookUp (plugin.handle, "ACFShutdown", plugin.shutdown);
            lookUp (plugin.handle, "ACFGetSDKVersion", plugin.getSdkVersion);
        }
    }
    return plugin;
}
