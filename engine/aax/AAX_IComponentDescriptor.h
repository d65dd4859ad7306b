#pragma once

#include "engine/aax/AAX_IPropertyMap.h"

/** One channel configuration of the effect, implemented by the host: the fields of the render
    context the host fills for every block, the render procedure and the configuration's
    properties. Objects it returns stay owned by the host. */
class AAX_IComponentDescriptor
{
public:
    virtual ~AAX_IComponentDescriptor() = default;

    /** The field that receives the main input's channel pointers. */
    virtual AAX_Result addAudioIn (AAX_CFieldIndex field) = 0;

    /** The field that receives the main output's channel pointers. */
    virtual AAX_Result addAudioOut (AAX_CFieldIndex field) = 0;

    /** The field that receives the block length in samples. */
    virtual AAX_Result addAudioBufferLength (AAX_CFieldIndex field) = 0;

    /** A data input of `sizeInBytes` the host writes to (the bypass state). */
    virtual AAX_Result addDataInPort (AAX_CFieldIndex field, std::uint32_t sizeInBytes) = 0;

    /** A block of `sizeInBytes` the host keeps per instance for the plug-in. */
    virtual AAX_Result addPrivateData (AAX_CFieldIndex field, std::int32_t sizeInBytes) = 0;

    /** A new, empty property map for this component; null when the host has none. */
    virtual AAX_IPropertyMap* newPropertyMap() = 0;

    /** The native render procedure with the component's properties. */
    virtual AAX_Result addProcessProcNative (aax::NativeRenderProc proc, AAX_IPropertyMap* properties) = 0;
};
