#include "FaceEditorProbe.h"

#include "face/FaceResources.h"
#include "rk/ArtSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace
{
/** Notes which of the pictures it watches are deleted. */
struct DeletionWatch : juce::ImagePixelData::Listener
{
    ~DeletionWatch() override
    {
        for (auto* data : live)
            data->listeners.remove (this);
    }

    void imageDataChanged (juce::ImagePixelData*) override {}
    void imageDataBeingDeleted (juce::ImagePixelData* data) override { live.erase (data); }

    void watch (const juce::Image& image)
    {
        if (auto* data = image.getPixelData(); data != nullptr && live.insert (data).second)
            data->listeners.add (this);
    }

    std::set<juce::ImagePixelData*> live;
};

/** Every picture of the editor's art store that has been decoded so far. */
void watchDecodedPictures (face::test::FaceEditorProbe& editor, DeletionWatch& watch)
{
    juce::String base, extension;
    int scale = 1;
    for (int i = 0; i < FaceResources::resourceCount; ++i)
        if (rk::parseResourceName (FaceResources::resourceNames[i], base, scale, extension) && extension == "png")
            if (auto* image = editor.art.findImage (base))
                for (auto& entry : image->entries)
                    watch.watch (entry.image);
}
} // namespace

// A host opens and closes the window many times while its audio thread keeps processing. Each
// editor ticks, eases its lamp and paints whole (decoding the art it draws); once the last one has
// closed, the shared art cache, its store and every decoded picture are gone.
TEST (FaceEditorLifetime, OpensAndClosesTwoHundredTimesWhileAudioRuns)
{
    CharrelProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (7);
            while (!stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

    std::weak_ptr<rk::ArtStoreCache> cache;
    DeletionWatch watch;
    constexpr int cycles = 200;
    int startedBlocks = 0;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        face::test::FaceEditorProbe editor (processor);
        ASSERT_TRUE (editor.hasFace());
        editor.setSize (560, 560);
        for (int tick = 0; tick < 3; ++tick)
        {
            editor.clockMs += 1000.0 / 60.0;
            editor.animator.timerCallback();
            editor.heatLight.timerCallback();
        }
        juce::Image image (juce::Image::ARGB, 560, 560, true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);

        if (cycle == 0)
            startedBlocks = blocks.load();
        if (cycle == cycles - 1)
        {
            cache = editor.artCache;
            watchDecodedPictures (editor, watch);
        }
    }
    const int blocksDuringCycles = blocks.load() - startedBlocks;
    stop = true;
    audio.join();

    EXPECT_GT (blocksDuringCycles, 0) << "the audio thread ran beside the editors";
    EXPECT_TRUE (cache.expired()) << "the art cache outlived the last editor";
    EXPECT_TRUE (watch.live.empty()) << watch.live.size() << " decoded pictures outlived the last editor";
    std::cout << "audio blocks processed during the " << cycles << " cycles: " << blocksDuringCycles << "\n";
}

// What the check above relies on: the decoded pictures it watches are the ones painting made.
TEST (FaceEditorLifetime, PaintingDecodesThePicturesTheWatchFollows)
{
    CharrelProcessor processor;
    DeletionWatch watch;
    {
        face::test::FaceEditorProbe editor (processor);
        editor.setSize (560, 560);
        juce::Image image (juce::Image::ARGB, 560, 560, true);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
        watchDecodedPictures (editor, watch);
        EXPECT_GE (watch.live.size(), 2u) << "at least the page drawing and the knob";
    }
    EXPECT_TRUE (watch.live.empty());
}
