#pragma once

#include "rk/ArtSource.h"

/** The face's compiled-in resource set: the plug-in's manifest, its layer images at three scales
    and the shared art, each a block of read-only bytes that lives as long as the process.

    The identifiers are the files' names with the at sign dropped and "." turned into "_"
    ("art.json" is "art_json", "knob@2x.png" is "knob2x_png"). Any thread may look a resource up
    at any time: the table is constant and the lookup copies and allocates nothing.
*/
namespace FaceResources
{
/** The identifiers of every resource, in the order the art store reads them: "art_json", the layer
    images in byte order of their file names, then "charset_json", "common_json" and the logo. */
extern const char* const resourceNames[];

/** The number of entries in `resourceNames` (531). */
extern const int resourceCount;

/** The bytes of the resource with identifier `name` (a NUL-terminated 8-bit string), with their
    length in `sizeOut`; null and a size of 0 for a null, empty or unknown name. */
const char* getNamedResource (const char* name, int& sizeOut);

/** The set as the art store reads it: `resourceNames`, `resourceCount` and `getNamedResource`. */
rk::ArtSource artSource();

/** The hash that `getNamedResource` matches on: h = h * 31 + b over the name's bytes, each byte
    taken as a signed 8-bit value, modulo 2^32. */
constexpr unsigned int nameHash (const char* name)
{
    unsigned int h = 0;
    for (; *name != 0; ++name)
        h = h * 31u + static_cast<unsigned int> (static_cast<signed char> (*name));
    return h;
}
} // namespace FaceResources
