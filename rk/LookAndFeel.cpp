/*
 * Paints rotary sliders, buttons and toggles from the shared art bundle, with a vector shape
 * behind each for when an image is absent or cannot be drawn. For a knob, drawRotarySlider works
 * out the box and the angle, offers both to drawKnobArt and turns to drawVectorKnob only when that
 * returns false. A toggle without usable art goes through drawButtonBackground, which tries its
 * own strip before drawing a plain shape. The art pointer is read afresh at each paint, so a
 * changed bundle shows at the next repaint. The menu methods draw nothing: they settle which
 * component holds a popup and where its list opens.
 */
#include "rk/LookAndFeel.h"

#include "rk/Colours.h"
#include "rk/GlyphText.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace rk
{
namespace
{
constexpr float defaultKnobMargin = 6.0f;
constexpr float disabledVeilAlpha = 0.55f;
constexpr float textHeight = 14.0f;
constexpr float buttonCornerSize = 6.0f;

// Built on first use and then kept, so that painting does not look the name up in JUCE's string
// pool again each time.
const juce::Identifier& knobArtProperty()
{
    static const juce::Identifier id ("rkKnobArt");
    return id;
}

const juce::Identifier& knobMarginProperty()
{
    static const juce::Identifier id ("rkKnobMargin");
    return id;
}

// The toggle state picks the base colour, then pressed wins over highlighted, so a button held
// down under the pointer darkens.
juce::Colour buttonFallbackColour (const juce::Button& button, bool highlighted, bool down)
{
    const auto colour = button.getToggleState() ? colours::accent : colours::coal;

    if (down)
        return colour.darker (0.2f);

    return highlighted ? colour.brighter (0.08f) : colour;
}

// All sizes follow from the shorter side of the box. A 100 by 100 box gives radius 50, thickness
// 7, track radius 46.5 and body radius 36.7, which leaves a gap between the ring and the body.
void drawVectorKnob (juce::Graphics& g, juce::Rectangle<float> knobBox, float sliderPos, float startAngle,
                     float endAngle, float angle, bool enabled)
{
    const auto radius = juce::jmin (knobBox.getWidth(), knobBox.getHeight()) / 2.0f;
    const auto centre = knobBox.getCentre();
    const auto thickness = juce::jmax (3.0f, 0.14f * radius);
    // A stroke lies half on each side of its path, so the path is drawn in by half the thickness
    // to keep the ring's outer edge inside the box.
    const auto trackRadius = radius - thickness / 2.0f;
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, trackRadius, trackRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (enabled ? colours::rust : colours::rule);
    g.strokePath (track, stroke);

    // The value arc always grows from the start angle; at position 0 it has no length, and the
    // bare track is left.
    if (sliderPos > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, trackRadius, trackRadius, 0.0f, startAngle, angle, true);
        g.setColour (enabled ? colours::accent : colours::muted);
        g.strokePath (value, stroke);
    }

    const auto bodyRadius = trackRadius - 1.4f * thickness;
    const auto body = juce::Rectangle<float> (2.0f * bodyRadius, 2.0f * bodyRadius).withCentre (centre);
    g.setColour (colours::coal);
    g.fillEllipse (body);
    g.setColour (colours::rule);
    g.drawEllipse (body, 1.5f);

    // Built pointing at twelve o'clock, 4 pixels inside the body's top edge, then turned to the value.
    const auto pointerWidth = juce::jmax (3.0f, 0.12f * bodyRadius);
    juce::Path pointer;
    pointer.addRoundedRectangle (-pointerWidth / 2.0f, 4.0f - bodyRadius, pointerWidth, 0.45f * bodyRadius,
                                 pointerWidth / 2.0f);
    g.setColour (colours::cream);
    // The pointer is built around the origin, so it must be turned before it is moved; the other
    // way round it would swing about the component's corner.
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre.x, centre.y));
}
} // namespace

// These entries serve the parts that JUCE draws itself, such as labels, button text and menus. The
// vector knob and button shapes here take their colours straight from the palette, so changing an
// entry does not recolour them.
LookAndFeel::LookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, colours::ink);
    setColour (juce::Slider::rotarySliderFillColourId, colours::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, colours::rust);
    setColour (juce::Slider::thumbColourId, colours::cream);
    setColour (juce::Slider::textBoxTextColourId, colours::cream);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, colours::cream);
    setColour (juce::TextButton::buttonColourId, colours::coal);
    setColour (juce::TextButton::buttonOnColourId, colours::accent);
    setColour (juce::TextButton::textColourOffId, colours::cream);
    setColour (juce::TextButton::textColourOnId, colours::ink);
    setColour (juce::ToggleButton::textColourId, colours::cream);
    setColour (juce::ToggleButton::tickColourId, colours::accent);
    setColour (juce::ComboBox::backgroundColourId, colours::coal);
    setColour (juce::ComboBox::textColourId, colours::cream);
    setColour (juce::ComboBox::outlineColourId, colours::rule);
    setColour (juce::PopupMenu::backgroundColourId, colours::coal);
    setColour (juce::PopupMenu::textColourId, colours::cream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, colours::ink);
}

// Returns true only once the knob is painted; false asks the caller for the vector knob.
bool LookAndFeel::drawKnobArt (juce::Graphics& g, juce::Rectangle<float> knobBox, float sliderPos, float angle,
                               juce::Slider& slider)
{
    if (art == nullptr)
        return false;

    // A var made once: one made from the literal on every paint would allocate its string.
    static const juce::var defaultKnobArt ("knob");
    const auto name = slider.getProperties().getWithDefault (knobArtProperty(), defaultKnobArt).toString();
    auto* image = art->findImage (name);

    if (image == nullptr)
        return false;

    const auto displayScale = art->displayScale (g);
    const auto frameCount = art->manifest.frames (name, 1);
    auto drawn = knobBox;

    if (frameCount > 1)
    {
        // Spreads positions 0 to 1 over frames 0 to frameCount - 1: with 128 frames, position 0.25
        // gives 31.75 and so frame 32, and position 1 gives the last frame, 127.
        const auto frame = juce::roundToInt (static_cast<float> (frameCount - 1) * sliderPos);

        if (!image->drawFrame (g, knobBox, displayScale, frame, frameCount))
            return false;
    }
    else
    {
        const auto side = juce::jmin (knobBox.getWidth(), knobBox.getHeight());
        // A single picture turns within a centred square, and narrowing drawn to it keeps the
        // disabled veil off the rest of the box.
        drawn = knobBox.withSizeKeepingCentre (side, side);

        // Written as a negated comparison so that a NaN side is refused along with an empty one.
        if (!(side > 0.0f) || !image->drawRotated (g, drawn, displayScale, angle))
            return false;
    }

    // The art has no disabled look of its own here, so a translucent layer dims it; the vector
    // knob changes its ring colours instead.
    if (!slider.isEnabled())
    {
        g.setColour (colours::ink.withAlpha (disabledVeilAlpha));
        g.fillRect (drawn);
    }

    return true;
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto margin =
        static_cast<float> (slider.getProperties().getWithDefault (knobMarginProperty(), defaultKnobMargin));
    // The margin comes off both sides: 60 by 80 with margin 6 leaves 48 by 68. The floor at 0
    // keeps a slider smaller than its margins from giving a negative size.
    const juce::Rectangle<float> knobBox (static_cast<float> (x) + margin, static_cast<float> (y) + margin,
                                          juce::jmax (0.0f, static_cast<float> (width) - 2.0f * margin),
                                          juce::jmax (0.0f, static_cast<float> (height) - 2.0f * margin));
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    if (drawKnobArt (g, knobBox, sliderPos, angle, slider))
        return;

    drawVectorKnob (g, knobBox, sliderPos, rotaryStartAngle, rotaryEndAngle, angle, slider.isEnabled());
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (plainFont (textHeight));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The one-pixel inset leaves room for the outline, half of which falls outside the rectangle
    // it follows.
    const auto area = button.getLocalBounds().toFloat().reduced (1.0f);

    if (art != nullptr && art->button != nullptr)
    {
        // Strip frames: 0 normal, 1 on or pressed, 2 hover (only in strips that have it).
        const auto frameCount = art->manifest.frames ("button", 2);
        auto frame = (shouldDrawButtonAsDown || button.getToggleState()) ? 1 : 0;

        if (frameCount > 2 && shouldDrawButtonAsHighlighted && frame == 0)
            frame = 2;

        // A strip with a single frame shows frame 0 in every state.
        frame = juce::jmin (frame, frameCount - 1);

        if (art->button->drawFrame (g, area, art->displayScale (g), frame, frameCount))
            return;
    }

    g.setColour (buttonFallbackColour (button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (area, buttonCornerSize);
    g.setColour (colours::rule);
    g.drawRoundedRectangle (area, buttonCornerSize, 1.0f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                    bool shouldDrawButtonAsDown)
{
    const auto area = button.getLocalBounds().toFloat();

    if (art != nullptr && art->toggle != nullptr)
    {
        const auto frameCount = art->manifest.frames ("toggle", 2);
        const auto frame = juce::jmin (button.getToggleState() ? 1 : 0, frameCount - 1);
        const auto displayScale = art->displayScale (g);

        // Any text laid over the strip gets the middle 40% of the height, so a 30-pixel toggle has
        // 12-pixel glyphs.
        if (art->toggle->drawFrame (g, area, displayScale, frame, frameCount))
        {
            if (shouldDrawButtonAsHighlighted && !shouldDrawButtonAsDown)
            {
                g.setColour (colours::cream.withAlpha (0.08f));
                g.fillRoundedRectangle (area, 4.0f);
            }

            // Panel art carries its own lettering.
            if (art->panel == nullptr)
                drawGlyphText (g, *art, button.getButtonText(), area.reduced (2.0f, 0.3f * area.getHeight()),
                               juce::Justification::centred, displayScale, colours::cream);

            return;
        }
    }

    // The colour passed is ignored there, and a "button" strip, if present, is used for this
    // toggle too.
    drawButtonBackground (g, button, colours::coal, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    g.setColour (button.getToggleState() ? colours::ink : colours::cream);
    g.setFont (plainFont (textHeight));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    if (auto* target = options.getTargetComponent())
    {
        // The target is tested by itself first because findParentComponentOfClass starts at its
        // parent and would miss a target that is the editor.
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (target))
            return editor;

        if (auto* editor = target->findParentComponentOfClass<juce::AudioProcessorEditor>())
            return editor;
    }

    return juce::LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);

    if (auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>())
    {
        // Estimates the list's full height: 10 items with a 20-pixel label and a border of 2 make
        // 200 + 8 + 4 = 212, which fits once the editor is at least 244 high. A label of no height
        // counts as one pixel per item.
        const auto listHeight =
            box.getNumItems() * juce::jmax (1, label.getHeight()) + 8 + 2 * getPopupMenuBorderSizeWithOptions (options);

        // Opening at the top instead of scrolled to the selection, as nothing needs scrolling.
        if (listHeight <= editor->getHeight() - 32)
            options = options.withItemThatMustBeVisible (0);
    }

    return options;
}
} // namespace rk
