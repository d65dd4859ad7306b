#pragma once

#include "engine/aax/AAX_ICollection.h"

#include <memory>
#include <string>
#include <vector>

// The host side of a registration: implementations of the four description interfaces that
// write every call, with its arguments, into one shared log in the order of the calls. Objects
// are numbered in the order they were handed out ("component 0", "properties 1").

/** One recorded property map. */
class RecordingPropertyMap final : public AAX_IPropertyMap
{
public:
    RecordingPropertyMap (std::vector<std::string>& logToUse, int indexToUse) : log (logToUse), index (indexToUse) {}

    AAX_Result addProperty (AAX_CTypeID property, AAX_CPropertyValue value) override;

    /** The properties in the order they were added. */
    std::vector<std::pair<AAX_CTypeID, AAX_CPropertyValue>> properties;

    /** The value of `property`, or -1 when it was not added. */
    AAX_CPropertyValue valueOf (AAX_CTypeID property) const;

private:
    std::vector<std::string>& log;
    int index;
};

/** One recorded component descriptor. */
class RecordingComponent final : public AAX_IComponentDescriptor
{
public:
    RecordingComponent (std::vector<std::string>& logToUse, int indexToUse,
                        std::vector<std::unique_ptr<RecordingPropertyMap>>& mapsToUse)
        : log (logToUse), index (indexToUse), maps (mapsToUse)
    {
    }

    AAX_Result addAudioIn (AAX_CFieldIndex field) override;
    AAX_Result addAudioOut (AAX_CFieldIndex field) override;
    AAX_Result addAudioBufferLength (AAX_CFieldIndex field) override;
    AAX_Result addDataInPort (AAX_CFieldIndex field, std::uint32_t sizeInBytes) override;
    AAX_Result addPrivateData (AAX_CFieldIndex field, std::int32_t sizeInBytes) override;
    AAX_IPropertyMap* newPropertyMap() override;
    AAX_Result addProcessProcNative (aax::NativeRenderProc proc, AAX_IPropertyMap* properties) override;

    aax::NativeRenderProc renderProc = nullptr;
    AAX_IPropertyMap* processProperties = nullptr;

private:
    std::vector<std::string>& log;
    int index;
    std::vector<std::unique_ptr<RecordingPropertyMap>>& maps;
};

/** One recorded effect descriptor. */
class RecordingEffect final : public AAX_IEffectDescriptor
{
public:
    RecordingEffect (std::vector<std::string>& logToUse, std::vector<std::unique_ptr<RecordingPropertyMap>>& mapsToUse)
        : log (logToUse), maps (mapsToUse)
    {
    }

    AAX_Result addName (const char* name) override;
    AAX_Result addCategory (std::uint32_t categoryBits) override;
    AAX_Result addMeterDescription (AAX_CTypeID meterId, const char* name) override;
    AAX_Result addResourceInfo (aax::ResourceType type, const char* value) override;
    AAX_Result addProcPtr (void* proc, aax::ProcPtrId id) override;
    AAX_IComponentDescriptor* newComponentDescriptor() override;
    AAX_Result addComponent (AAX_IComponentDescriptor* component) override;

    std::vector<std::unique_ptr<RecordingComponent>> components;
    std::vector<RecordingComponent*> addedComponents;
    void* editorProc = nullptr;
    void* processorProc = nullptr;

private:
    std::vector<std::string>& log;
    std::vector<std::unique_ptr<RecordingPropertyMap>>& maps;
};

/** The recorded collection, which owns every object it handed out. */
class RecordingCollection final : public AAX_ICollection
{
public:
    AAX_IEffectDescriptor* newDescriptor() override;
    AAX_Result addEffect (const char* effectId, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result setManufacturerName (const char* name) override;
    AAX_Result addPackageName (const char* name) override;
    AAX_Result setPackageVersion (std::uint32_t version) override;

    /** When false, newDescriptor hands out nothing (a host that has run out). */
    bool givesDescriptors = true;

    std::vector<std::string> log;
    std::vector<std::unique_ptr<RecordingEffect>> effects;
    std::vector<std::unique_ptr<RecordingPropertyMap>> maps;
    AAX_IEffectDescriptor* addedEffect = nullptr;
};

/** "0x" and eight hexadecimal digits. */
std::string hex32 (std::uint32_t value);
