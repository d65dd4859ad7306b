/*
 * Draws knobs, buttons and toggles through rk::LookAndFeel into off-screen images and compares
 * pixels with expected colours; it also checks the colour table, fonts and popup menu options. The
 * art cases build pictures in memory, give each frame its own colour and pass them through
 * ArtFixture as PNG data with a manifest, so a pixel read back tells which frame was drawn.
 * Without art the same calls must fall back to vector shapes in the rk colours.
 */
#include "rk/LookAndFeel.h"
#include "rk/Colours.h"

#include "ArtTestSet.h"
#include "StubProcessor.h"
#include "tests/engine/AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// Hands an empty bus layout to its base: the menu tests need a processor just to construct an
// editor, which refers to it and so is declared after it.
class SilentProcessor : public rk::test::StubProcessor
{
public:
    SilentProcessor() : StubProcessor (BusesProperties()) {}
    const juce::String getName() const override { return "silent"; }
};

class PlainEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlainEditor (SilentProcessor& owner) : juce::AudioProcessorEditor (owner) {}
};

// Frame i of a strip is filled with a colour that encodes i.
juce::Colour frameColour (int index) { return juce::Colour (static_cast<juce::uint8> (10 + index * 3), 90, 160); }

// Lays the frames side by side, so frame i starts at x = i * frameWidth. Each frame is one flat
// colour, so it can be stretched and its middle pixel still reads as frameColour (i).
juce::Image strip (int frames, int frameWidth, int height)
{
    juce::Image image (juce::Image::ARGB, frames * frameWidth, height, true);

    for (int i = 0; i < frames; ++i)
        image.clear ({ i * frameWidth, 0, frameWidth, height }, frameColour (i));

    return image;
}

// Art with the given images and a manifest giving frame counts.
struct ArtFixture
{
    // The order matters: images and manifest go into the set before the store is built from its
    // source, and the bundle is made from the store. An image called "knob" is filed as
    // "knob_png".
    ArtFixture (std::initializer_list<std::pair<std::string, juce::Image>> images, const std::string& manifest)
    {
        for (const auto& [name, image] : images)
        {
            pngs.push_back (rk::test::makePng (image));
            set.add (name + "_png", pngs.back());
        }

        set.add ("art_json", manifest);
        store = std::make_unique<rk::ArtStore> (set.source());
        bundle = rk::ArtBundle (*store);
        // A plain pointer to this object's own bundle, so the fixture has to stay where it was
        // built.
        lookAndFeel.art = &bundle;
    }

    // A list, so that pushing another PNG leaves the earlier blocks at their addresses. Members
    // are destroyed in reverse order: the look and feel goes first and these bytes last.
    std::list<juce::MemoryBlock> pngs;
    rk::test::ArtTestSet set;
    std::unique_ptr<rk::ArtStore> store;
    rk::ArtBundle bundle;
    rk::LookAndFeel lookAndFeel;
};

// Allows 2 steps per channel for rounding in scaling and blending. That still tells neighbouring
// frames apart, as their red differs by 3: frame 31 has 103, frame 32 has 106.
bool isNear (juce::Colour actual, juce::Colour expected)
{
    const auto close = [] (juce::uint8 a, juce::uint8 b) { return std::abs (a - b) <= 2; };
    return close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
           && close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha());
}

// Compares exactly, alpha included, so a pixel that a shape covers only in part does not count as
// a match.
bool hasColour (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;

    return false;
}

// Renders one knob at a display scale. The box stays size x size in logical units while the image
// grows with contextScale: a 40 box at 1.5 gives 60 x 60 pixels. Start and end are angles in
// radians, clockwise from the top.
juce::Image drawKnob (rk::LookAndFeel& lookAndFeel, juce::Slider& slider, float sliderPos, float start, float end,
                      int size = 40, float contextScale = 1.0f)
{
    // The lower limit of 1 leaves a real surface to draw on when size is 0.
    juce::Image target (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (static_cast<float> (size) * contextScale)),
                        juce::jmax (1, juce::roundToInt (static_cast<float> (size) * contextScale)), true);
    juce::Graphics g (target);
    g.addTransform (juce::AffineTransform::scale (contextScale));
    lookAndFeel.drawRotarySlider (g, 0, 0, size, size, sliderPos, start, end, slider);
    return target;
}

constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

TEST (LookAndFeel, SetsTheColourTable)
{
    const rk::LookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.art, nullptr);

    for (const auto& [id, colour] : std::vector<std::pair<int, juce::Colour>>{
             { juce::ResizableWindow::backgroundColourId, rk::colours::ink },
             { juce::Slider::rotarySliderFillColourId, rk::colours::accent },
             { juce::Slider::rotarySliderOutlineColourId, rk::colours::rust },
             { juce::Slider::thumbColourId, rk::colours::cream },
             { juce::Slider::textBoxTextColourId, rk::colours::cream },
             { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
             { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
             { juce::Label::textColourId, rk::colours::cream },
             { juce::TextButton::buttonColourId, rk::colours::coal },
             { juce::TextButton::buttonOnColourId, rk::colours::accent },
             { juce::TextButton::textColourOffId, rk::colours::cream },
             { juce::TextButton::textColourOnId, rk::colours::ink },
             { juce::ToggleButton::textColourId, rk::colours::cream },
             { juce::ToggleButton::tickColourId, rk::colours::accent },
             { juce::ComboBox::backgroundColourId, rk::colours::coal },
             { juce::ComboBox::textColourId, rk::colours::cream },
             { juce::ComboBox::outlineColourId, rk::colours::rule },
             { juce::PopupMenu::backgroundColourId, rk::colours::coal },
             { juce::PopupMenu::textColourId, rk::colours::cream },
             { juce::PopupMenu::highlightedBackgroundColourId, rk::colours::accent },
             { juce::PopupMenu::highlightedTextColourId, rk::colours::ink } })
        EXPECT_EQ (lookAndFeel.findColour (id), colour) << std::hex << id;

    // These three colours back no id in the table above, so their ARGB values are pinned directly.
    EXPECT_EQ (rk::colours::green.getARGB(), 0xff7ed07eu);
    EXPECT_EQ (rk::colours::amber.getARGB(), 0xffffc857u);
    EXPECT_EQ (rk::colours::muted.getARGB(), 0xff9a918au);
}

TEST (LookAndFeel, FontsAndSliderTextBox)
{
    EXPECT_FLOAT_EQ (rk::plainFont (14.0f).getHeight(), 14.0f);
    EXPECT_FALSE (rk::plainFont (14.0f).isBold());
    EXPECT_TRUE (rk::boldFont (9.5f).isBold());
    EXPECT_EQ (rk::boldFont (9.5f).getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (rk::boldFont (9.5f).getHeight(), 9.5f);
    EXPECT_EQ (rk::boldFont (9.5f).getTypefaceName(), rk::plainFont (9.5f).getTypefaceName());

    rk::LookAndFeel lookAndFeel;
    juce::Slider slider;
    // The caller owns the label that is returned, hence the unique_ptr.
    const std::unique_ptr<juce::Label> box (lookAndFeel.createSliderTextBox (slider));
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
}

// The frame is sliderPos times the last index, rounded: 0.25 x 63 = 15.75 gives 16 and 0.5 x 63 =
// 31.5 gives 32, where cutting off the fraction would give 15 and 31. The slider names no art, so
// "knob" is the default name.
TEST (LookAndFeel, FilmStripKnobShowsTheRoundedFrame)
{
    ArtFixture art ({ { "knob", strip (64, 4, 4) } }, R"({ "frames": { "knob": 64 } })");
    juce::Slider slider;

    struct Case
    {
        float sliderPos;
        int frame;
    };

    for (const auto& c : { Case{ 0.0f, 0 }, Case{ 0.5f, 32 }, Case{ 1.0f, 63 }, Case{ 0.25f, 16 } })
    {
        // The 40 box less 6 pixels on each side leaves 6 to 34, so (20, 20) is the middle of the
        // frame and (3, 3) lies in the margin.
        const auto image = drawKnob (art.lookAndFeel, slider, c.sliderPos, -2.0f, 2.0f);
        EXPECT_TRUE (isNear (image.getPixelAt (20, 20), frameColour (c.frame))) << c.sliderPos;
        EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0) << "the 6-pixel margin stays clear";
    }

    // A disabled knob with art is veiled in ink.
    slider.setEnabled (false);
    const auto veiled = drawKnob (art.lookAndFeel, slider, 0.0f, -2.0f, 2.0f);
    EXPECT_TRUE (
        isNear (veiled.getPixelAt (20, 20), frameColour (0).overlaidWith (rk::colours::ink.withAlpha (0.55f))));
}

TEST (LookAndFeel, SinglePictureKnobTurnsWithTheValue)
{
    juce::Image arrow (juce::Image::ARGB, 20, 20, true);
    arrow.clear ({ 0, 0, 20, 10 }, juce::Colours::red);
    arrow.clear ({ 0, 10, 20, 10 }, juce::Colours::blue);

    // A count of 1 and a missing count have to behave alike: the picture is turned, not stepped
    // through as a strip.
    for (const auto* manifest : { R"({ "frames": { "dial": 1 } })", R"({})" })
    {
        ArtFixture art ({ { "dial", arrow } }, manifest);
        juce::Slider slider;
        slider.getProperties().set ("rkKnobArt", "dial");

        // At sliderPos 0 the picture sits at the start angle, here straight up.
        const auto atStart = drawKnob (art.lookAndFeel, slider, 0.0f, 0.0f, pi);
        EXPECT_TRUE (isNear (atStart.getPixelAt (20, 10), juce::Colours::red)) << manifest;
        EXPECT_TRUE (isNear (atStart.getPixelAt (20, 30), juce::Colours::blue)) << manifest;

        // The sweep is 0 to pi, so sliderPos 1 turns the picture by half a turn and red and blue
        // change places.
        const auto atEnd = drawKnob (art.lookAndFeel, slider, 1.0f, 0.0f, pi);
        EXPECT_TRUE (isNear (atEnd.getPixelAt (20, 10), juce::Colours::blue)) << manifest;
        EXPECT_TRUE (isNear (atEnd.getPixelAt (20, 30), juce::Colours::red)) << manifest;

        // A name without art draws the vector knob.
        slider.getProperties().set ("rkKnobArt", "missing");
        EXPECT_TRUE (hasColour (drawKnob (art.lookAndFeel, slider, 0.0f, -2.0f, 2.0f, 100), rk::colours::rust));
    }
}

TEST (LookAndFeel, VectorKnobColours)
{
    rk::LookAndFeel lookAndFeel;
    juce::Slider slider;

    // Box 100: margin 6 gives r = 44, track thickness 6.16, so the track passes 6.16 / 2 inside r.
    const auto trackTop = [] (const juce::Image& image) { return image.getPixelAt (50, 6 + 3); };

    const auto atZero = drawKnob (lookAndFeel, slider, 0.0f, -2.5f, 2.5f, 100);
    EXPECT_FALSE (hasColour (atZero, rk::colours::accent)) << "no value arc at sliderPos 0";
    EXPECT_EQ (trackTop (atZero), rk::colours::rust);
    // The pointer is at -2.5 radians here, down and to the left, and its axis passes about 12
    // pixels from this point.
    EXPECT_EQ (atZero.getPixelAt (50, 70), rk::colours::coal) << "the body";

    const auto atFull = drawKnob (lookAndFeel, slider, 1.0f, -2.5f, 2.5f, 100);
    EXPECT_EQ (trackTop (atFull), rk::colours::accent);

    // Disabling swaps both colours, rule for the track and muted for the arc. The searches over
    // the whole image check that neither enabled colour is left.
    slider.setEnabled (false);
    EXPECT_EQ (trackTop (drawKnob (lookAndFeel, slider, 0.0f, -2.5f, 2.5f, 100)), rk::colours::rule);
    const auto disabledFull = drawKnob (lookAndFeel, slider, 1.0f, -2.5f, 2.5f, 100);
    EXPECT_EQ (trackTop (disabledFull), rk::colours::muted);
    EXPECT_FALSE (hasColour (disabledFull, rk::colours::accent));
    EXPECT_FALSE (hasColour (disabledFull, rk::colours::rust));

    // The pointer: at angle 0 it points up, 4 pixels inside the body's top edge.
    slider.setEnabled (true);
    // atZero was drawn while the slider was still enabled, so it shows this spot without the
    // pointer. At sliderPos 0.5 the angle is -2.5 + 0.5 x 5 = 0 and the pointer reaches up here.
    EXPECT_TRUE (isNear (atZero.getPixelAt (50, 30), rk::colours::coal));
    const auto pointerUp = drawKnob (lookAndFeel, slider, 0.5f, -2.5f, 2.5f, 100);
    EXPECT_EQ (pointerUp.getPixelAt (50, 28), rk::colours::cream);
}

// Makes 3 x 6 x 5 x 3 = 270 draws and checks no pixels; it passes if they all return. Sizes 0, 1
// and 12 leave nothing inside the 6-pixel margins and 13 leaves one pixel, so empty and tiny areas
// go through the strip, picture and vector paths.
TEST (LookAndFeel, KnobsDrawAtManySizesAndScales)
{
    ArtFixture strips ({ { "knob", strip (8, 6, 6) } }, R"({ "frames": { "knob": 8 } })");
    ArtFixture picture ({ { "knob", strip (1, 6, 6) } }, "{}");
    rk::LookAndFeel vector;
    juce::Slider slider;

    for (auto* lookAndFeel : { &strips.lookAndFeel, &picture.lookAndFeel, &vector })
        for (auto size : { 0, 1, 12, 13, 40, 333 })
            for (auto scale : { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f })
                for (auto pos : { 0.0f, 0.3f, 1.0f })
                    drawKnob (*lookAndFeel, slider, pos, -2.6f, 2.6f, size, scale);

    // Margins of 30 on both sides of a 40 box add up to 60, more than the box itself.
    slider.getProperties().set ("rkKnobMargin", 30);
    drawKnob (vector, slider, 0.5f, -2.6f, 2.6f, 40);
    SUCCEED();
}

TEST (LookAndFeel, ButtonBackgroundFrames)
{
    struct Case
    {
        int frames;
        bool on, highlighted, down;
        int shown;
    };

    // On or pressed shows frame 1 and wins over the highlight. A highlight alone shows frame 2, or
    // frame 0 when the strip has just two. A single frame serves even a button that is on and
    // highlighted.
    for (const auto& c :
         { Case{ 2, false, false, false, 0 }, Case{ 2, false, true, false, 0 }, Case{ 2, true, false, false, 1 },
           Case{ 2, false, false, true, 1 }, Case{ 3, false, true, false, 2 }, Case{ 3, false, true, true, 1 },
           Case{ 3, true, true, false, 1 }, Case{ 3, false, false, false, 0 }, Case{ 1, true, true, false, 0 } })
    {
        ArtFixture art ({ { "button", strip (c.frames, 8, 8) } },
                        "{ \"frames\": { \"button\": " + std::to_string (c.frames) + " } }");
        juce::TextButton button;
        button.setSize (40, 20);
        button.setToggleState (c.on, juce::dontSendNotification);
        juce::Image target (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (target);
        art.lookAndFeel.drawButtonBackground (g, button, juce::Colours::white, c.highlighted, c.down);
        EXPECT_TRUE (isNear (target.getPixelAt (20, 10), frameColour (c.shown)))
            << c.frames << c.on << c.highlighted << c.down;
        EXPECT_EQ (target.getPixelAt (0, 10).getAlpha(), 0) << "drawn 1 pixel inside the bounds";
    }
}

TEST (LookAndFeel, ButtonBackgroundFallback)
{
    rk::LookAndFeel lookAndFeel;

    struct Case
    {
        bool on, highlighted, down;
        juce::Colour fill;
    };

    // The toggle state picks the base colour, coal or accent, and highlighting or pressing then
    // shifts it. The last case sets both and expects the darker fill, so pressing wins.
    for (const auto& c :
         { Case{ false, false, false, rk::colours::coal }, Case{ true, false, false, rk::colours::accent },
           Case{ false, true, false, rk::colours::coal.brighter (0.08f) },
           Case{ true, true, true, rk::colours::accent.darker (0.2f) } })
    {
        juce::TextButton button;
        button.setSize (40, 20);
        button.setToggleState (c.on, juce::dontSendNotification);
        juce::Image target (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (target);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::white, c.highlighted, c.down);
        EXPECT_EQ (target.getPixelAt (20, 10), c.fill);
        // The 1-pixel outline is centred on the area's edge, 1 pixel inside the bounds: half of row 0.
        const auto outline = target.getPixelAt (20, 0);
        // Partial coverage lowers the alpha, so the colour is made opaque for this check and the
        // alpha is tested on its own below.
        EXPECT_TRUE (isNear (outline.withAlpha (1.0f), rk::colours::rule)) << "the outline";
        EXPECT_NEAR (outline.getAlpha(), 128, 8);
    }
}

TEST (LookAndFeel, ToggleButtonFromArtAndFallback)
{
    // The manifest gives no count, yet the 20 x 10 image has to act as two frames, off and on.
    ArtFixture art ({ { "toggle", strip (2, 10, 10) } }, "{}");
    juce::ToggleButton button ("GO");
    button.setSize (60, 30);

    for (const auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image target (juce::Image::ARGB, 60, 30, true);
        juce::Graphics g (target);
        art.lookAndFeel.drawToggleButton (g, button, false, false);
        EXPECT_TRUE (isNear (target.getPixelAt (1, 15), frameColour (on ? 1 : 0)));
        EXPECT_TRUE (hasColour (target, rk::colours::cream)) << "the word, drawn with the font";

        // A new image, so that the hover tint lies over one drawing and not over the earlier one
        // as well.
        juce::Image hovered (juce::Image::ARGB, 60, 30, true);
        juce::Graphics hoverGraphics (hovered);
        art.lookAndFeel.drawToggleButton (hoverGraphics, button, true, false);
        EXPECT_TRUE (isNear (hovered.getPixelAt (1, 15),
                             frameColour (on ? 1 : 0).overlaidWith (rk::colours::cream.withAlpha (0.08f))));
    }

    rk::LookAndFeel plain;
    button.setToggleState (true, juce::dontSendNotification);
    juce::Image target (juce::Image::ARGB, 60, 30, true);
    juce::Graphics g (target);
    plain.drawToggleButton (g, button, false, false);
    EXPECT_EQ (target.getPixelAt (3, 15), rk::colours::accent);
    EXPECT_TRUE (hasColour (target, rk::colours::ink)) << "the word in ink on accent";
}

// The menu's parent is the editor around the target: two levels up for the box, or the target
// itself if that is the editor. A parent already set in the options wins. With no target, or one
// outside an editor, the result is null.
TEST (LookAndFeel, MenusOpenInsideTheEditor)
{
    SilentProcessor processor;
    PlainEditor editor (processor);
    editor.setSize (300, 600);
    juce::Component panel;
    juce::ComboBox box;
    editor.addAndMakeVisible (panel);
    panel.addAndMakeVisible (box);
    juce::Component outside;
    rk::LookAndFeel lookAndFeel;

    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&box)),
               &editor);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&editor)),
               &editor);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (
                   juce::PopupMenu::Options().withTargetComponent (&box).withParentComponent (&outside)),
               &outside);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&outside)),
               nullptr);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

TEST (LookAndFeel, ComboMenusOpenAtTheTopWhenTheyFit)
{
    rk::LookAndFeel lookAndFeel;
    juce::Label label;
    // The height of 20 matches the 20 per item in the size formula below.
    label.setSize (80, 20);
    const auto border = lookAndFeel.getPopupMenuBorderSizeWithOptions (juce::PopupMenu::Options());

    struct Case
    {
        int items;
        int editorHeight;
        bool atTop;
    };

    // The list of n items needs n x 20 + 8 + 2 x border, and 32 pixels of the editor stay free.
    const auto fits = [border] (int items) { return items * 20 + 8 + 2 * border + 32; };

    // Ten items need 200 + 8 + 32 = 240 pixels plus twice the border. The last two cases give the
    // editor exactly that height and one pixel less, which pins the limit.
    for (const auto& c : { Case{ 3, 600, true }, Case{ 40, 600, false }, Case{ 10, fits (10), true },
                           Case{ 10, fits (10) - 1, false } })
    {
        SilentProcessor processor;
        PlainEditor editor (processor);
        editor.setSize (300, c.editorHeight);
        juce::ComboBox box;
        editor.addAndMakeVisible (box);

        // Ids start at 1 because a JUCE combo box keeps 0 for no selection.
        for (int i = 1; i <= c.items; ++i)
            box.addItem ("item " + juce::String (i), i);

        box.setSelectedId (2, juce::dontSendNotification);
        const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, label);
        // With 0 no item has to be in view, so the menu opens at its top. When the list does not
        // fit, the selected id 2 stays in the options and that item is kept visible.
        EXPECT_EQ (options.getItemThatMustBeVisible(), c.atTop ? 0 : 2) << c.items << " " << c.editorHeight;
        EXPECT_EQ (options.getTargetComponent(), &box);
    }

    // Outside an editor JUCE's options stand.
    juce::ComboBox loose;
    loose.addItem ("one", 1);
    loose.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (lookAndFeel.getOptionsForComboBoxPopupMenu (loose, label).getItemThatMustBeVisible(), 1);
}

TEST (LookAndFeel, AStillKnobDrawnAgainAllocatesNothing)
{
    juce::Image dial (juce::Image::ARGB, 32, 32, true);
    dial.clear ({ 4, 4, 24, 24 }, juce::Colours::darkgrey);
    dial.clear ({ 14, 4, 4, 10 }, juce::Colours::orange);
    // One picture without a frame count is turned, not stepped. At 0.3 the angle is -2.6 + 0.3 x
    // 5.2 = -1.04 radians, so an upright copy of the source would not do.
    ArtFixture art ({ { "knob", dial } }, "{}");
    juce::Slider slider;

    for (const float scale : { 1.0f, 2.0f })
    {
        juce::Image target (juce::Image::ARGB, juce::roundToInt (60.0f * scale), juce::roundToInt (60.0f * scale),
                            true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The second draw at the same angle keeps the rotation; from then on it is copied.
        for (int i = 0; i < 2; ++i)
            art.lookAndFeel.drawRotarySlider (g, 0, 0, 60, 60, 0.3f, -2.6f, 2.6f, slider);

        // Counting starts after the context is built and the two warm-up draws are done, so those
        // may allocate but the third draw may not.
        AllocationCounter::Scope scope;
        art.lookAndFeel.drawRotarySlider (g, 0, 0, 60, 60, 0.3f, -2.6f, 2.6f, slider);
        EXPECT_EQ (scope.count(), 0) << "scale " << scale;
    }
}
