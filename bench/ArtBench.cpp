// Prints what the art framework costs while painting: the first decode of a resolution, drawing a
// strip frame, a rotated picture, a rotary slider from art and as a vector knob, glyph text and the
// manifest lookups, each as time per call and heap allocations per call.

#include "rk/ArtBundle.h"
#include "rk/ArtStore.h"
#include "rk/GlyphText.h"
#include "rk/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
// Builds a small set of art in memory, serves it to an rk::ArtStore through a lookup function, and
// times calls on the store's bundle and on two look-and-feels, which draw into one shared image.
// Decodes are timed before the draws, because a draw would already have asked for the picture. The
// purge comes last for the same reason: a draw after it would have to decode again.
std::atomic<long long> allocations{ 0 };
} // namespace

// Counts before it allocates, from whichever thread calls. The default new[] ends up here too;
// direct malloc calls are not counted.
void* operator new (std::size_t size)
{
    ++allocations;

    // malloc (0) may return null, which would be taken for a failure below, so an empty request
    // asks for one byte.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Memory from the new above is malloc's, so both forms of delete must hand it to free, which
// accepts null.
void operator delete (void* p) noexcept { std::free (p); }

void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
juce::MemoryBlock png (const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

// A 64-frame knob strip at 1x (64 x 64 pixels a frame) and 2x, a 41-cell glyph strip, a dial picture.
struct BenchArt
{
    BenchArt()
    {
        // A fixed seed gives the same colours, and so the same pictures to decode, in each run.
        juce::Random random (7);

        for (int scale = 1; scale <= 2; ++scale)
        {
            // 4096 x 64 pixels at 1x and 8192 x 128 at 2x, with the frames side by side.
            juce::Image strip (juce::Image::ARGB, 64 * 64 * scale, 64 * scale, true);
            juce::Graphics g (strip);

            for (int frame = 0; frame < 64; ++frame)
            {
                g.setColour (juce::Colour (random.nextInt()).withAlpha (1.0f));
                // Frame 3 at 2x starts at x = 384 and is inset by 8, so its ellipse spans 392 to
                // 504 and leaves a clear margin to its neighbours.
                g.fillEllipse (juce::Rectangle<float> (64.0f * scale, 64.0f * scale)
                                   .withX (64.0f * scale * frame)
                                   .reduced (4.0f * scale));
            }

            blocks[scale - 1] = png (strip);
        }

        // One 12-pixel cell for each of the 41 characters in the manifest's order string, solid
        // white without letter shapes.
        juce::Image glyphStrip (juce::Image::ARGB, 41 * 12, 20, true);
        glyphStrip.clear (glyphStrip.getBounds(), juce::Colours::white);
        blocks[2] = png (glyphStrip);
        juce::Image dialPicture (juce::Image::ARGB, 128, 128, true);
        dialPicture.clear ({ 0, 0, 128, 64 }, juce::Colours::orange);
        blocks[3] = png (dialPicture);
    }

    // Returned pointers point into the one instance and stay valid until the program ends. An
    // unknown name gives null and leaves sizeOut untouched; the manifest's size leaves out its
    // terminating zero.
    static const char* lookup (const char* name, int& sizeOut)
    {
        auto& art = instance();
        const juce::String wanted (name);
        const juce::MemoryBlock* block = nullptr;

        if (wanted == "knob_png")
            block = &art.blocks[0];
        else if (wanted == "knob2x_png")
            block = &art.blocks[1];
        else if (wanted == "glyphs_png")
            block = &art.blocks[2];
        else if (wanted == "dial_png")
            block = &art.blocks[3];
        else if (wanted == "common_json")
            return sizeOut = static_cast<int> (std::strlen (art.manifest)), art.manifest;

        if (block == nullptr)
            return nullptr;

        sizeOut = static_cast<int> (block->getSize());
        return static_cast<const char*> (block->getData());
    }

    static BenchArt& instance()
    {
        static BenchArt art;
        return art;
    }

    juce::MemoryBlock blocks[4];
    // The counts here must fit the pictures: 64 knob frames, and 41 characters in the order
    // string.
    const char* manifest = R"({ "frames": { "knob": 64, "button": 2 },
        "glyphs": { "order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ" },
        "knob": { "startDegrees": -150, "endDegrees": 150 },
        "layout": { "driveKnob": [100, 200, 120, 120] } })";
};

// The names that lookup answers to. main passes their count, 5, separately, so the three places
// change together.
const char* const names[] = { "common_json", "knob_png", "knob2x_png", "glyphs_png", "dial_png" };

// Runs the step calls + 1 times, since the warm-up comes first. 500 allocations in 2000 counted
// calls print as 0.25.
template <typename Step>
void measure (const char* what, int calls, Step&& step)
{
    step(); // warm: decodes and string pools are not part of the figure
    const auto allocationsBefore = allocations.load();
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < calls; ++i)
        step();

    const auto elapsed = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
    std::printf ("%-44s %10.2f us/call %8.2f allocations/call\n", what, elapsed / calls,
                 static_cast<double> (allocations.load() - allocationsBefore) / calls);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // Encodes the PNGs now, so that a first lookup from the timed store construction does not have
    // to.
    BenchArt::instance();

    const rk::ArtSource source{ names, 5, &BenchArt::lookup };

    const auto buildStart = std::chrono::steady_clock::now();
    rk::ArtStore store (source);
    const auto buildMicroseconds =
        std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - buildStart).count();
    std::printf ("%-44s %10.2f us\n", "store built (1 document, 4 PNGs indexed)", buildMicroseconds);

    rk::ArtBundle bundle (store);
    auto* knob = bundle.knob;

    juce::Image target (juce::Image::ARGB, 256, 256, true);
    juce::Graphics g (target);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto decodeStart = std::chrono::steady_clock::now();
        // The result is dropped, as the first request for this scale is what costs. The calls in
        // the print below come after the clock was read.
        knob->imageForScale (scale);
        const auto decodeMicroseconds =
            std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - decodeStart).count();
        std::printf ("first decode of the %dx knob strip (%d x %d)      %10.2f us\n", static_cast<int> (scale),
                     knob->imageForScale (scale).getWidth(), knob->imageForScale (scale).getHeight(),
                     decodeMicroseconds);
    }

    // Shared by both strip measurements: the first leaves it at 2001, so the second begins with
    // frame 2002 % 64 = 18.
    int frame = 0;
    measure ("ArtImage::drawFrame 64x64 at 1x", 2000,
             [&] {
                 knob->drawFrame (g, { 10, 10, 64, 64 }, 1.0f, ++frame % 64, 64);
             });
    measure ("ArtImage::drawFrame 128x128 from 2x", 2000,
             [&] {
                 knob->drawFrame (g, { 10, 10, 128, 128 }, 2.0f, ++frame % 64, 64);
             });

    auto* dial = bundle.findImage ("dial");
    float angle = 0.0f;
    measure ("ArtImage::drawRotated 128x128", 1000,
             [&] {
                 dial->drawRotated (g, { 0, 0, 128, 128 }, 1.0f, angle += 0.01f);
             });

    rk::LookAndFeel lookAndFeel;
    lookAndFeel.art = &bundle;
    juce::Slider slider;
    float position = 0.0f;
    measure ("LookAndFeel::drawRotarySlider, film strip", 2000,
             [&]
             {
                 // Wraps the position below 1, so it stays a proportion of the slider's travel
                 // while it changes from call to call.
                 position = std::fmod (position + 0.01f, 1.0f);
                 lookAndFeel.drawRotarySlider (g, 0, 0, 76, 76, position, -2.6f, 2.6f, slider);
             });

    // Switches this slider from the strip to the dial picture, so the strip has to be measured
    // before this.
    slider.getProperties().set ("rkKnobArt", "dial");
    measure ("LookAndFeel::drawRotarySlider, rotated picture", 1000,
             [&]
             {
                 position = std::fmod (position + 0.01f, 1.0f);
                 lookAndFeel.drawRotarySlider (g, 0, 0, 140, 140, position, -2.6f, 2.6f, slider);
             });

    // No art is assigned here, so the rkKnobArt property, still set on the slider, has no bundle
    // to be looked up in.
    rk::LookAndFeel vectorLookAndFeel;
    measure ("LookAndFeel::drawRotarySlider, vector knob", 1000,
             [&]
             {
                 position = std::fmod (position + 0.01f, 1.0f);
                 vectorLookAndFeel.drawRotarySlider (g, 0, 0, 140, 140, position, -2.6f, 2.6f, slider);
             });

    measure ("drawGlyphText \"12.5%\", glyph strip", 2000,
             [&]
             {
                 rk::drawGlyphText (g, bundle, "12.5%", { 0, 0, 100, 20 }, juce::Justification::centred, 1.0f,
                                    juce::Colours::white);
             });

    const rk::ArtBundle noArt;
    measure ("drawGlyphText \"12.5%\", font fallback", 2000,
             [&]
             {
                 rk::drawGlyphText (g, noArt, "12.5%", { 0, 0, 100, 20 }, juce::Justification::centred, 1.0f,
                                    juce::Colours::white);
             });

    measure ("ArtManifest::rect (hit)", 20000, [&] { bundle.manifest.rect ("driveKnob", {}); });
    measure ("ArtManifest::frames (hit)", 20000, [&] { bundle.manifest.frames ("knob", 1); });
    measure ("ArtBundle::findImage (hit)", 20000, [&] { bundle.findImage ("dial"); });
    // No entry of names matches backdrop, so this times a failed search.
    measure ("ArtBundle::findImage (miss)", 20000, [&] { bundle.findImage ("backdrop"); });

    std::printf ("%-44s %10lld bytes\n", "decoded pictures released by purge", store.purgeImages());
    return 0;
}
