#pragma once

#include "engine/aax/AAX_IEffectDescriptor.h"

/** Everything the library tells the host when it registers, implemented by the host: the
    effects and the package they come in. Objects it returns stay owned by the host. */
class AAX_ICollection
{
public:
    virtual ~AAX_ICollection() = default;

    /** A new, empty effect descriptor; null when the host has none. */
    virtual AAX_IEffectDescriptor* newDescriptor() = 0;

    /** Adds a filled-in effect under its reverse-domain identifier. */
    virtual AAX_Result addEffect (const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;

    /** The maker's name. */
    virtual AAX_Result setManufacturerName (const char* name) = 0;

    /** One of the package's names, in the order of preference. */
    virtual AAX_Result addPackageName (const char* name) = 0;

    /** The package version, major * 65536 + minor * 256 + build. */
    virtual AAX_Result setPackageVersion (std::uint32_t version) = 0;
};
