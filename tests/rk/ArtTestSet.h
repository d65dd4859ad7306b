#pragma once

#include "rk/ArtSource.h"

#include <juce_graphics/juce_graphics.h>

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace rk::test
{
/**
    An in-memory resource set for tests. The lookup finds bytes by the address of the name it is
    handed (the store passes the entries of `names` themselves), so several sets can be live at once.
    Must stay alive, unchanged, while any store built from it is in use.
*/
class ArtTestSet
{
public:
    ArtTestSet() = default;
    ~ArtTestSet()
    {
        const std::lock_guard<std::mutex> guard (registryMutex());

        for (auto* name : names)
            registry().erase (name);
    }

    /** Adds a resource; call before source() is used. */
    void add (const std::string& name, const void* data, size_t size)
    {
        nameStorage.push_back (name);
        blobs.emplace_back (data, size);
        names.push_back (nameStorage.back().c_str());

        const std::lock_guard<std::mutex> guard (registryMutex());
        registry()[names.back()] = &blobs.back();
    }

    void add (const std::string& name, const std::string& text) { add (name, text.data(), text.size()); }
    void add (const std::string& name, const juce::MemoryBlock& block) { add (name, block.getData(), block.getSize()); }

    ArtSource source() const { return { names.data(), static_cast<int> (names.size()), &lookup }; }

private:
    static const char* lookup (const char* name, int& sizeOut)
    {
        const std::lock_guard<std::mutex> guard (registryMutex());
        const auto found = registry().find (name);

        if (found == registry().end() || found->second->getSize() == 0)
            return nullptr;

        sizeOut = static_cast<int> (found->second->getSize());
        return static_cast<const char*> (found->second->getData());
    }

    static std::map<const char*, const juce::MemoryBlock*>& registry()
    {
        static std::map<const char*, const juce::MemoryBlock*> entries;
        return entries;
    }

    static std::mutex& registryMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::list<std::string> nameStorage;
    std::list<juce::MemoryBlock> blobs;
    std::vector<const char*> names;
};

/** A PNG of the given size filled with one colour, written with JUCE's PNG writer. */
inline juce::MemoryBlock makePng (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

/** A PNG written from the given image. */
inline juce::MemoryBlock makePng (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

/** The shared defaults document of the framework's resource sets. */
inline const char* commonJson()
{
    return R"({
  "_comment": [ "Shared defaults." ],
  "frames": { "toggle": 2, "button": 2, "lamp": 3, "selector": 3 },
  "glyphs": { "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ" },
  "knob": { "startDegrees": -150, "endDegrees": 150 }
})";
}
} // namespace rk::test
