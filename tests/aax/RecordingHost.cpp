/*
 * Plays the host during registration: each call a plug-in makes becomes one line of text in a log
 * that the collection owns and its objects share by reference, so the order of calls across
 * objects is kept. The collection creates effects, an effect creates components and a component
 * creates property maps. Effects and components belong to the object that made them, while all
 * maps sit in one vector of the collection, so it must outlive every pointer it hands out.
 * Describing calls answer success whatever their arguments; only newDescriptor can be told to
 * refuse.
 */
#include "RecordingHost.h"

#include <cstdio>

std::string hex32 (std::uint32_t value)
{
    // The text takes ten characters and a terminator, so 16 bytes leave room; 0x40 becomes
    // 0x00000040 with its leading zeros kept.
    char text[16];
    std::snprintf (text, sizeof (text), "0x%08x", value);
    return text;
}

namespace
{
// Building a std::string from a null pointer is undefined, so a null argument is logged as a
// visible "(null)" instead.
std::string str (const char* text) { return text == nullptr ? std::string ("(null)") : std::string (text); }
} // namespace

AAX_Result RecordingPropertyMap::addProperty (AAX_CTypeID property, AAX_CPropertyValue value)
{
    // The value is logged as its 32-bit pattern, so -1 would read 0xffffffff.
    log.push_back ("properties " + std::to_string (index) + " addProperty " + std::to_string (property) + " "
                   + hex32 (std::uint32_t (value)));
    properties.emplace_back (property, value);
    return aax::resultSuccess;
}

AAX_CPropertyValue RecordingPropertyMap::valueOf (AAX_CTypeID property) const
{
    // The first match wins: a property added twice answers with its first value, though both
    // entries stay in the list.
    for (const auto& [id, value] : properties)
        if (id == property)
            return value;
    // A stored -1 gives the same answer as a missing property; only the list tells them apart.
    return -1;
}

// #name puts the method's own name into the log text, so the two cannot drift apart.
#define RECORD_FIELD_CALL(name)                                                                                        \
    AAX_Result RecordingComponent::name (AAX_CFieldIndex field)                                                        \
    {                                                                                                                  \
        log.push_back ("component " + std::to_string (index) + " " #name " " + std::to_string (field));                \
        return aax::resultSuccess;                                                                                     \
    }

RECORD_FIELD_CALL (addAudioIn)
RECORD_FIELD_CALL (addAudioOut)
RECORD_FIELD_CALL (addAudioBufferLength)
#undef RECORD_FIELD_CALL

AAX_Result RecordingComponent::addDataInPort (AAX_CFieldIndex field, std::uint32_t sizeInBytes)
{
    log.push_back ("component " + std::to_string (index) + " addDataInPort " + std::to_string (field) + " "
                   + std::to_string (sizeInBytes));
    return aax::resultSuccess;
}

AAX_Result RecordingComponent::addPrivateData (AAX_CFieldIndex field, std::int32_t sizeInBytes)
{
    log.push_back ("component " + std::to_string (index) + " addPrivateData " + std::to_string (field) + " "
                   + std::to_string (sizeInBytes));
    return aax::resultSuccess;
}

AAX_IPropertyMap* RecordingComponent::newPropertyMap()
{
    // Taken before the push and counted across all components, since they share the vector: the
    // first map of a second component is "properties 1" when the first component made one.
    const int mapIndex = int (maps.size());
    log.push_back ("component " + std::to_string (index) + " newPropertyMap -> properties "
                   + std::to_string (mapIndex));
    // Growing the vector moves the unique_ptrs, not the maps, so pointers handed out earlier stay
    // valid.
    maps.push_back (std::make_unique<RecordingPropertyMap> (log, mapIndex));
    return maps.back().get();
}

AAX_Result RecordingComponent::addProcessProcNative (aax::NativeRenderProc proc, AAX_IPropertyMap* properties)
{
    // The map is found by comparing addresses, so a foreign or null pointer is logged as unknown
    // without being dereferenced.
    std::string mapName = "(unknown map)";
    for (size_t i = 0; i < maps.size(); ++i)
        if (maps[i].get() == properties)
            mapName = "properties " + std::to_string (i);
    log.push_back ("component " + std::to_string (index) + " addProcessProcNative "
                   + (proc != nullptr ? "proc" : "null") + " " + mapName);
    // A second call replaces both values; the earlier call remains only in the log.
    renderProc = proc;
    processProperties = properties;
    return aax::resultSuccess;
}

AAX_Result RecordingEffect::addName (const char* name)
{
    log.push_back ("effect addName " + str (name));
    return aax::resultSuccess;
}

AAX_Result RecordingEffect::addCategory (std::uint32_t categoryBits)
{
    log.push_back ("effect addCategory " + hex32 (categoryBits));
    return aax::resultSuccess;
}

AAX_Result RecordingEffect::addMeterDescription (AAX_CTypeID meterId, const char* name)
{
    log.push_back ("effect addMeterDescription " + std::to_string (meterId) + " " + str (name));
    return aax::resultSuccess;
}

AAX_Result RecordingEffect::addResourceInfo (aax::ResourceType type, const char* value)
{
    log.push_back ("effect addResourceInfo " + std::to_string (type) + " " + str (value));
    return aax::resultSuccess;
}

AAX_Result RecordingEffect::addProcPtr (void* proc, aax::ProcPtrId id)
{
    log.push_back ("effect addProcPtr " + hex32 (id) + (proc != nullptr ? " proc" : " null"));
    // Other ids are only logged. A null pointer is stored as it came, which a test can then
    // detect.
    if (id == aax::procCreateEditor)
        editorProc = proc;
    if (id == aax::procCreateProcessor)
        processorProc = proc;
    return aax::resultSuccess;
}

AAX_IComponentDescriptor* RecordingEffect::newComponentDescriptor()
{
    const int index = int (components.size());
    log.push_back ("effect newComponentDescriptor -> component " + std::to_string (index));
    // Passing on the shared maps vector is what makes map numbers run on from one component to the
    // next.
    components.push_back (std::make_unique<RecordingComponent> (log, index, maps));
    return components.back().get();
}

AAX_Result RecordingEffect::addComponent (AAX_IComponentDescriptor* component)
{
    std::string name = "(unknown component)";
    // An unknown pointer is logged but never reaches addedComponents, and a component added twice
    // is listed twice.
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].get() == component)
        {
            name = "component " + std::to_string (i);
            addedComponents.push_back (components[i].get());
        }
    log.push_back ("effect addComponent " + name);
    return aax::resultSuccess;
}

AAX_IEffectDescriptor* RecordingCollection::newDescriptor()
{
    // The line is written before the refusal, so a request that got null is on record too.
    log.push_back (std::string ("collection newDescriptor") + (givesDescriptors ? " -> effect 0" : " -> null"));
    if (!givesDescriptors)
        return nullptr;
    effects.push_back (std::make_unique<RecordingEffect> (log, maps));
    return effects.back().get();
}

AAX_Result RecordingCollection::addEffect (const char* effectId, AAX_IEffectDescriptor* descriptor)
{
    // The empty check must come first, because front() on an empty vector is undefined.
    const bool known = !effects.empty() && effects.front().get() == descriptor;
    log.push_back ("collection addEffect " + str (effectId) + (known ? " effect 0" : " (unknown effect)"));
    // Kept even when the descriptor is unknown, so a test can compare the address itself.
    addedEffect = descriptor;
    return aax::resultSuccess;
}

AAX_Result RecordingCollection::setManufacturerName (const char* name)
{
    log.push_back ("collection setManufacturerName " + str (name));
    return aax::resultSuccess;
}

AAX_Result RecordingCollection::addPackageName (const char* name)
{
    log.push_back ("collection addPackageName " + str (name));
    return aax::resultSuccess;
}

AAX_Result RecordingCollection::setPackageVersion (std::uint32_t version)
{
    log.push_back ("collection setPackageVersion " + hex32 (version));
    return aax::resultSuccess;
}
