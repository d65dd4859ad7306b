// Writes the face's art set: every layer image at 1x, 2x and 3x, the logo, and the three JSON
// documents, all from the one description of the face in FaceGeometry and ScenePainter.
//
//     charrel_art <repository root>            writes art/ and common/art/
//     charrel_art <repository root> --preview  composes docs/art/ from the written files
//
// The output is the same on every run: texture is seeded, and nothing depends on the time.

#include "LayerList.h"
#include "Manifests.h"
#include "Preview.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
bool writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (bytes.data(), bytes.size());
}

bool writePng (const juce::File& file, const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream (image, stream))
        return false;
    return file.replaceWithData (stream.getData(), stream.getDataSize());
}

/** Renders and writes every scale of every layer, spread over the machine's cores. */
bool writeImages (const std::vector<Layer>& layers, const juce::File& folder)
{
    folder.createDirectory();
    struct Job
    {
        const Layer* layer;
        int scale;
    };
    std::vector<Job> jobs;
    for (const auto& layer : layers)
        for (int k = 3; k >= 1; --k)
            jobs.push_back ({ &layer, k });

    std::atomic<size_t> next{ 0 };
    std::atomic<bool> ok{ true };
    auto work = [&]
    {
        for (size_t i = next++; i < jobs.size(); i = next++)
        {
            const Job& job = jobs[i];
            const auto file = folder.getChildFile (job.layer->name + "@" + juce::String (job.scale) + "x.png");
            if (!writePng (file, renderLayer (*job.layer, job.scale)))
                ok = false;
        }
    };
    std::vector<std::thread> threads;
    const unsigned count = juce::jmax (1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back (work);
    for (auto& t : threads)
        t.join();
    return ok;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: charrel_art <repository root> [--preview]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const bool preview = argc > 2 && juce::String (argv[2]) == "--preview";

    if (preview)
        return Preview::writeAll (root) ? 0 : 1;

    const auto art = root.getChildFile ("art");
    const auto common = root.getChildFile ("common/art");
    // Start from empty folders, so a layer that was renamed leaves no stale file behind.
    for (const auto& folder : { art, common })
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.png;*.json"))
            f.deleteFile();

    bool ok = writeBytes (art.getChildFile ("art.json"), Manifests::artJson());
    ok = writeBytes (common.getChildFile ("common.json"), Manifests::commonJson()) && ok;
    ok = writeBytes (common.getChildFile ("charset.json"), Manifests::charsetJson()) && ok;
    ok = writeImages (faceLayers(), art) && ok;
    ok = writeImages ({ logoLayer() }, common) && ok;
    if (!ok)
        std::cerr << "charrel_art: could not write the art set\n";
    return ok ? 0 : 1;
}
