#pragma once

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** The built Charrel.lv2 loaded through lilv and instantiated as an LV2 host does, with the
    features the plug-in needs (URID map, options with the largest block, bounded block length);
    its state saved and restored through its state interface. Not thread-safe: one thread uses an
    instance. */
class HostedLv2
{
public:
    /** One property of a saved state, as a host keeps it: key and type as URIs (an empty type is
        the unmapped URID 0), the value's bytes at their size. */
    struct Property
    {
        std::string key;
        std::string type;
        std::vector<char> value;
        uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    };

    /** Loads the bundle folder `bundlePath` and instantiates the plug-in `uri` in it at
        `sampleRate`; check isLoaded. */
    HostedLv2 (const std::string& bundlePath, const std::string& uri, double sampleRate);
    ~HostedLv2();

    bool isLoaded() const;
    const std::string& error() const;

    /** Restores `properties` through the plug-in's state interface, handing each value over at
        its own size in memory that ends at a no-access page; returns the plug-in's status.
        `justBefore`, when given, runs once the values are in place, right before the call. */
    LV2_State_Status restore (const std::vector<Property>& properties, const std::function<void()>& justBefore = {});

    /** The properties the plug-in stores when it is saved. */
    std::vector<Property> save();

    /** The bundle under test: the one CHARREL_LV2 in the environment names, else this build's. */
    static std::string bundlePath();

private:
    struct World;
    std::unique_ptr<World> world;
};
