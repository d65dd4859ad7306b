#pragma once

#include "engine/aax/AAX_IComponentDescriptor.h"

/** One effect as the host lists it, implemented by the host: its names, category, meters,
    resources, creation procedures and one component per channel configuration. Objects it
    returns stay owned by the host. */
class AAX_IEffectDescriptor
{
public:
    virtual ~AAX_IEffectDescriptor() = default;

    /** One of the effect's names (the host picks the one that fits its display). */
    virtual AAX_Result addName (const char* name) = 0;

    /** Category bits (aax::Category). */
    virtual AAX_Result addCategory (std::uint32_t categoryBits) = 0;

    /** A meter the effect shows to the host. */
    virtual AAX_Result addMeterDescription (AAX_CTypeID meterId, const char* name) = 0;

    /** A named resource, e.g. the page-table file. */
    virtual AAX_Result addResourceInfo (aax::ResourceType type, const char* value) = 0;

    /** A creation procedure (see aax::ProcPtrId for what it creates and its signature). */
    virtual AAX_Result addProcPtr (void* proc, aax::ProcPtrId id) = 0;

    /** A new, empty component descriptor; null when the host has none. */
    virtual AAX_IComponentDescriptor* newComponentDescriptor() = 0;

    /** Adds a filled-in component descriptor to the effect. */
    virtual AAX_Result addComponent (AAX_IComponentDescriptor* component) = 0;
};
