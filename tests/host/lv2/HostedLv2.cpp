/*
 * Plays the host's side of LV2 state handling for one plug-in instance. The constructor loads a
 * bundle through lilv, instantiates the plug-in with its features and fetches its state interface;
 * a failure on the way leaves an error text and a null interface. Restoring and saving call
 * through that interface, so both need isLoaded() to be true first. The plug-in calls back during
 * them to fetch or hand over properties, and both sides name keys and types by numbers from the
 * one URI table in World.
 */
#include "HostedLv2.h"

#include "GuardedBytes.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t maxBlockLength = 512;

// The plug-in's entry points are C functions: a host written in C aborts when an exception
// leaves one, and so does this one (a noexcept function terminates instead of passing it on).
template <typename Call>
auto callAsCHost (Call&& call) noexcept
{
    return call();
}

// A retrieve call of the plug-in finds its key among these.
struct RetrieveHandle
{
    // Borrowed from restore's caller; values, keys and types below run parallel to it, so one
    // index serves all four.
    const std::vector<HostedLv2::Property>* properties;
    std::vector<std::unique_ptr<GuardedBytes>> values;
    std::vector<LV2_URID> keys, types;
};

struct StoreHandle
{
    std::vector<HostedLv2::Property> properties;
    LV2_URID_Unmap* unmap;
};
} // namespace

struct HostedLv2::World
{
    LilvWorld* lilv = nullptr;
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::string error;

    std::vector<std::string> uris; // URID n is uris[n - 1]
    // Both handles are this object's address, so a World must stay where it was built; the
    // unique_ptr in HostedLv2 sees to that.
    LV2_URID_Map map{ this, &World::mapUri };
    LV2_URID_Unmap unmap{ this, &World::unmapUri };
    int32_t blockLength = maxBlockLength;
    std::vector<LV2_Options_Option> options;

    LV2_URID urid (const char* uri)
    {
        // A URI seen before gets its old number again. The first new one gets 1, so 0 stays free
        // to mean "unmapped".
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<World*> (handle)->urid (uri);
    }

    static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& uris = static_cast<World*> (handle)->uris;
        // Zero and numbers not handed out yet give null, which the store callback in save() turns
        // into an empty string.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
};

HostedLv2::HostedLv2 (const std::string& bundle, const std::string& uri, double sampleRate)
    : world (std::make_unique<World>())
{
    auto& w = *world;
    w.lilv = lilv_world_new();

    // A bundle URI has to end in a slash for lilv, hence the one added to the folder's path.
    auto* bundleNode = lilv_new_file_uri (w.lilv, nullptr, (bundle + "/").c_str());
    lilv_world_load_bundle (w.lilv, bundleNode);
    lilv_node_free (bundleNode);

    auto* uriNode = lilv_new_uri (w.lilv, uri.c_str());
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.lilv), uriNode);
    lilv_node_free (uriNode);

    if (plugin == nullptr)
    {
        w.error = "no plug-in " + uri + " in " + bundle;
        return;
    }

    // The option holds the address of blockLength, which is why that value lives in World and not
    // on the stack here. The zeroed entry ends the list.
    w.options = { { LV2_OPTIONS_INSTANCE, 0, w.urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                    w.urid (LV2_ATOM__Int), &w.blockLength },
                  { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    const LV2_Feature mapFeature{ LV2_URID__map, &w.map };
    const LV2_Feature unmapFeature{ LV2_URID__unmap, &w.unmap };
    const LV2_Feature optionsFeature{ LV2_OPTIONS__options, w.options.data() };
    const LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    w.instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (w.instance == nullptr)
    {
        w.error = "lilv could not instantiate " + uri;
        return;
    }

    // Set only once everything before it succeeded, so a non-null state also implies a live
    // instance.
    w.state =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (w.instance, LV2_STATE__interface));

    if (w.state == nullptr)
        w.error = uri + " has no state interface";
}

HostedLv2::~HostedLv2()
{
    // The instance goes before the world that its plug-in description came from. It is null when
    // the constructor returned early.
    if (world->instance != nullptr)
        lilv_instance_free (world->instance);
    lilv_world_free (world->lilv);
}

bool HostedLv2::isLoaded() const { return world->state != nullptr; }

const std::string& HostedLv2::error() const { return world->error; }

LV2_State_Status HostedLv2::restore (const std::vector<Property>& properties, const std::function<void()>& justBefore)
{
    RetrieveHandle handle{ &properties, {}, {}, {} };

    for (const auto& property : properties)
    {
        handle.values.push_back (std::make_unique<GuardedBytes> (property.value.data(), property.value.size()));
        // Numbered through the same table the plug-in maps with, so the key it asks for compares
        // equal to the one stored here.
        handle.keys.push_back (world->urid (property.key.c_str()));
        // An empty type becomes 0, a number that urid() never gives out.
        handle.types.push_back (property.type.empty() ? 0 : world->urid (property.type.c_str()));
    }

    const auto retrieve = [] (LV2_State_Handle opaque, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) -> const void*
    {
        auto& h = *static_cast<RetrieveHandle*> (opaque);

        // With duplicate keys the first property wins.
        for (size_t i = 0; i < h.keys.size(); ++i)
        {
            if (h.keys[i] != key)
                continue;

            *size = h.values[i]->size();
            *type = h.types[i];
            *flags = (*h.properties)[i].flags;
            return h.values[i]->data();
        }

        // A key that is not among the properties gives null and leaves size, type and flags
        // unwritten.
        return nullptr;
    };

    const LV2_Feature mapFeature{ LV2_URID__map, &world->map };
    const LV2_Feature* features[] = { &mapFeature, nullptr };
    // Runs after the guarded copies and the numbering above, so their allocations are over before
    // whatever the caller arms here takes effect.
    if (justBefore)
        justBefore();
    return callAsCHost (
        [&]
        {
            return world->state->restore (lilv_instance_get_handle (world->instance), retrieve, &handle,
                                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        });
}

std::vector<HostedLv2::Property> HostedLv2::save()
{
    StoreHandle handle{ {}, &world->unmap };

    const auto store = [] (LV2_State_Handle opaque, uint32_t key, const void* value, size_t size, uint32_t type,
                           uint32_t flags) -> LV2_State_Status
    {
        auto& h = *static_cast<StoreHandle*> (opaque);
        const auto* keyUri = h.unmap->unmap (h.unmap->handle, key);
        const auto* typeUri = h.unmap->unmap (h.unmap->handle, type);
        const auto* bytes = static_cast<const char*> (value);
        // Copies the value during the callback, so the result does not depend on the plug-in
        // keeping its buffer afterwards.
        h.properties.push_back (
            { keyUri != nullptr ? keyUri : "", typeUri != nullptr ? typeUri : "", { bytes, bytes + size }, flags });
        return LV2_STATE_SUCCESS;
    };

    const LV2_Feature mapFeature{ LV2_URID__map, &world->map };
    const LV2_Feature* features[] = { &mapFeature, nullptr };
    callAsCHost (
        [&]
        {
            return world->state->save (lilv_instance_get_handle (world->instance), store, &handle,
                                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        });
    return handle.properties;
}

std::string HostedLv2::bundlePath()
{
    // A variable that is set but empty counts as not set.
    if (const auto* chosen = std::getenv ("CHARREL_LV2"); chosen != nullptr && *chosen != 0)
        return chosen;
    return CHARREL_LV2_BUNDLE;
}
