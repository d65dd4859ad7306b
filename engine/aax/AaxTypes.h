#pragma once

#include <cstddef>
#include <cstdint>

// The vocabulary shared by the host and the plug-in library. Only plain C++ types cross the
// library boundary: the host and the library each carry their own copy of JUCE.

/** A result code: 0 for success, negative for a failure. */
using AAX_Result = std::int32_t;

/** A 32-bit identifier, often a four-character code. */
using AAX_CTypeID = std::uint32_t;

/** The value of one property of a component. */
using AAX_CPropertyValue = std::int32_t;

/** The index of one field of a component's render context (the field's offset in pointers). */
using AAX_CFieldIndex = std::int32_t;

/** A stem format: the layout's position in the format list in the upper 16 bits and its channel
    count in the lower 16 (mono is 0x00000001, stereo 0x00010002). */
using AAX_EStemFormat = std::uint32_t;

namespace aax
{
/** Result codes of the description calls and of the entry points. */
enum ResultCode : AAX_Result
{
    resultSuccess = 0,
    resultNullArgument = -1,
    resultNotFound = -2,
    resultUnsupported = -3,
    resultBusy = -4,
    resultFailed = -5
};

/** A four-character code as a 32-bit value, the first character in the most significant byte. */
constexpr AAX_CTypeID fourCharCode (const char (&code)[5]) noexcept
{
    return (AAX_CTypeID (std::uint8_t (code[0])) << 24) | (AAX_CTypeID (std::uint8_t (code[1])) << 16)
           | (AAX_CTypeID (std::uint8_t (code[2])) << 8) | AAX_CTypeID (std::uint8_t (code[3]));
}

/** Effect category bits. */
enum Category : std::uint32_t
{
    categoryHarmonic = 0x40
};

/** What a resource named to the effect descriptor is. */
enum ResourceType : std::uint32_t
{
    resourcePageTableFile = 0,
    resourcePageTableDirectory = 1
};

/** What a procedure handed to the effect descriptor creates. */
enum ProcPtrId : std::uint32_t
{
    procCreateEditor = fourCharCode ("cedt"),
    procCreateProcessor = fourCharCode ("cprc")
};

/** The property numbers a component's property map carries. */
enum PropertyId : AAX_CTypeID
{
    propertyManufacturerId = 11,
    propertyProductId = 12,
    propertyNativePluginId = 13,
    propertyAudioSuitePluginId = 14,
    propertyInputStemFormat = 51,
    propertyOutputStemFormat = 52,
    propertyCanBypass = 60,
    propertyUsesGenericEditor = 151,
    propertyMultiMonoSupported = 304,
    propertyObservesTransportState = 309
};

/** One instance's block as the host hands it to the native render procedure. The fields are
    pointers, so a field's index is its offset divided by the size of a pointer. */
struct RenderContext
{
    const float* const* inputChannels; ///< the main input's channels
    float* const* outputChannels;      ///< the main output's channels (may be the input's)
    const std::int32_t* bufferLength;  ///< samples in this block
    const std::int32_t* bypass;        ///< non-zero while the host bypasses the instance
    void* const* privateData;          ///< points at the instance pointer the host stored
};

/** The render context's field indices, in the order the component describes them. */
enum FieldIndex : AAX_CFieldIndex
{
    fieldInput = AAX_CFieldIndex (offsetof (RenderContext, inputChannels) / sizeof (void*)),
    fieldOutput = AAX_CFieldIndex (offsetof (RenderContext, outputChannels) / sizeof (void*)),
    fieldBufferLength = AAX_CFieldIndex (offsetof (RenderContext, bufferLength) / sizeof (void*)),
    fieldBypass = AAX_CFieldIndex (offsetof (RenderContext, bypass) / sizeof (void*)),
    fieldPrivateData = AAX_CFieldIndex (offsetof (RenderContext, privateData) / sizeof (void*))
};

/** Renders one block for every instance in [instancesBegin, instancesEnd), on the audio thread. */
using NativeRenderProc = void (*) (RenderContext* const instancesBegin[], const void* instancesEnd);
} // namespace aax

namespace aax
{
/** The version of this host interface, reported by ACFGetSDKVersion. */
constexpr std::uint64_t interfaceVersion = 1;
} // namespace aax
