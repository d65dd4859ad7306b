#pragma once

#include "rk/ArtBundle.h"
#include "rk/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace rk
{
/**
    The framework's look-and-feel: JUCE's V4 widgets in the framework palette, rotary sliders drawn
    from knob art (a film strip, or one picture turned through the sweep) with a vector knob as
    fallback, button backgrounds and toggle buttons from the "button" and "toggle" strips or as plain
    rounded shapes, and popup menus kept inside the plug-in's editor window.

    Message thread only. Its owner must detach it from every component before destroying it.
*/
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** V4's defaults with the framework's colour table; no art. */
    LookAndFeel();

    /** The art drawn with (not owned; must outlive its use here); null draws every vector fallback. */
    ArtBundle* art = nullptr;

    /** Reads the slider properties "rkKnobArt" (image and "frames" entry name, default "knob") and
        "rkKnobMargin" (pixels between JUCE's box and the knob, default 6). Angles are radians,
        clockwise from twelve o'clock. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** V4's text box with the 14-pixel plain font, centred. The caller owns the label. */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    /** A frame of the "button" strip (0 normal, 1 on or pressed, 2 hover) or a rounded shape; the
        suggested background colour is not used. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A frame of the "toggle" strip with glyph text, or a text-button background with the plain font. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** The options' parent, else the plug-in editor that is or contains the target, else JUCE's default. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    /** JUCE's combo-box options, but opening at the top rather than scrolled to the selection when the
        whole list fits inside the editor. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

private:
    bool drawKnobArt (juce::Graphics& g, juce::Rectangle<float> knobBox, float sliderPos, float angle,
                      juce::Slider& slider);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace rk
