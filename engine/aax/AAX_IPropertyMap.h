#pragma once

#include "engine/aax/AaxTypes.h"

/** A component's properties, implemented by the host. The plug-in adds each property once. */
class AAX_IPropertyMap
{
public:
    virtual ~AAX_IPropertyMap() = default;

    /** Sets property `property` to `value`. */
    virtual AAX_Result addProperty (AAX_CTypeID property, AAX_CPropertyValue value) = 0;
};
