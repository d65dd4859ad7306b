#pragma once

#include <string>

/** The three JSON documents of the art set, as the exact bytes to write.

    All three are plain ASCII with CR LF line ends and no byte-order mark. Their "_comment" prose
    is for the people who draw the art; its length is chosen so that each document has the byte
    size the resource set promises.
*/
namespace Manifests
{
constexpr size_t artJsonBytes = 37181;
constexpr size_t commonJsonBytes = 684;
constexpr size_t charsetJsonBytes = 1039;

/** The plug-in's manifest: the design size and every layout entry of the face. */
std::string artJson();
/** The shared defaults of the maker's editors. */
std::string commonJson();
/** The description of the glyph sheet, for the art tools. */
std::string charsetJson();
} // namespace Manifests
